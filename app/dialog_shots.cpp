// orvolt-dialog-shots OUT_DIR: opens each setup dialog once through the Qt host, with the
// settings of the Orvolt.INI in the working directory, writes a PNG of it to OUT_DIR/<NAME>.png
// and cancels it. Nothing is stored and nothing is sent. Used by scripts/screenshot-dialogs.
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <clocale>
#include <cstdio>
#include <functional>
#include <string>

#include "program.h"
#include "qt_host.h"
#include "ui/settings_file.h"
#include "ui/setup_dialogs.h"
#include "ui/window_table.h"

namespace {

// Saves the next dialog that comes up, then closes it as its close box would.
void ShootNextDialog(const QString& path) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, path] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      QTimer::singleShot(200, dialog, [dialog, path] {
        if (!dialog->grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        dialog->reject();
      });
      return;
    }
  });
  timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvolt-dialog-shots OUT_DIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  using namespace orvolt;
  auto program = MakeProgram();
  QtHost host;
  program->run.batch = true;  // never opens a socket or writes the settings file
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  host.ShowWindow(kMainWindow);
  LoadDefaults(*program);
  LoadSettings(*program);

  const std::pair<const char*, std::function<void()>> dialogs[] = {
      {"ABOUTBOX", [&] { RunAboutDialog(host); }},
      {"COMPORTSETUP",
       [&] {
         RunComPortDialog(program->settings, {0, 1, 2, 3}, {}, host);
       }},
      {"VIDEORECORDRATE", [&] { RunVideoRecordRateDialog(program->settings, host); }},
      {"SOUNDVELOCITY", [&] { RunSoundVelocityDialog(*program, host); }},
      {"SONARDEPTH", [&] { RunSonarDepthDialog(program->settings, host); }},
      {"PROFILETILTANGLE", [&] { RunProfileTiltAngleDialog(*program, host); }},
      {"IPADDRESSENTRY", [&] { RunIpAddressDialog(*program, {}, host); }},
      {"PROFILEPOINTSETUP", [&] { RunProfilePointSetupDialog(*program, host); }},
      {"PROFILEFILTER",
       [&] { RunProfileFilterDialog(program->profile_filter, program->protocol.nsamp, host); }},
      {"DATAOUTPUTSETUP", [&] { RunDataOutputDialog(*program, host); }},
  };
  for (const auto& [name, run] : dialogs) {
    ShootNextDialog(out + "/" + name + ".png");
    run();
    std::printf("%s/%s.png\n", qPrintable(out), name);
  }
  return 0;
}
