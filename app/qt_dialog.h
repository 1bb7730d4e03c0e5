// The one generic renderer of dialog models on Qt: builds a QDialog from the model's controls,
// forwards every action to the model, mirrors its changes and closes when it has a result.
#pragma once

#include "platform/dialog_source.h"

class QWidget;

namespace orvolt {

int RunQtDialog(QWidget* owner, DialogSource& dialog);

}  // namespace orvolt
