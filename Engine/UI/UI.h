#pragma once
// The widget library: screens, widgets and their proxies, and the render and
// sound proxy interfaces the program implements.
#include "Engine/UI/RenderProxy.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"
