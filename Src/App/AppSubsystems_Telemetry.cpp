// The shell's calls into telemetry and the system report.
#include "Src/App/AppSubsystems.h"

void ReportMatchStart() {}
void SendComputerConfigRecord() {}
void FillSystemReport() {}
