#pragma once
// The platform library: everything the game asks of the machine it runs on.
//
//   App.h     the application object and its registry
//   Options.h command-line options
//   Time.h    clocks, local time, the frame timer
//   Window.h  the game window (a headless record here)
//   Input.h   key state, input events, key combinations, the cursor
//   InputReplay.h  input files replayed into the input queue
//   File.h    the program's folders
//   Logger.h  the program's log file and the debug output window
//
// Set-up order used by the entry point: Options, File, Time, Input; tear-down
// in the reverse order. The window is set up later by the application.
//
// Every part keeps its state in one object owned by its .cpp and is used from
// the main thread only, except the clocks of Time.h, which any thread may
// read.
#include "Engine/Plat/App.h"
#include "Engine/Plat/File.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/InputReplay.h"
#include "Engine/Plat/Logger.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
