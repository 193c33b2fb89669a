#pragma once
// The program's folders. Each text ends with '/', so callers append file
// names to it. Main thread only.
namespace Plat::File {

// Reads the folders. The argument (the engine's "use the process's own
// folders" switch) is recorded only. False when a folder cannot be read.
bool Setup(bool useProcessFolders);
void Shutdown();

// The working folder at Setup (getcwd).
const char* GetPathWorking();
// The folder of the executable (/proc/self/exe).
const char* GetPathExe();
// The render drivers' folder: the executable's folder + "drivers/".
const char* GetPathDrivers();

} // namespace Plat::File
