// Conversion of data files to output files, and opening and closing the .Q9P and .Q9B files.
#pragma once

namespace orvolt {

struct Program;
class Host;

void ConvertFiles(Program& program, Host& host);
void NextConversionFile(Program& program, Host& host);
void OpenConversionFile(Program& program, Host& host);
bool OpenProfilePointFile(Program& program, Host& host);
bool OpenBeamOutputFile(Program& program, Host& host);
void CloseProfilePointFile(Program& program, Host& host);
void CloseBeamOutputFile(Program& program, Host& host);
void ShowOutputStatus(Program& program, Host& host, int kind);

}  // namespace orvolt
