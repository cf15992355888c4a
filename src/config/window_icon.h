#pragma once

#include "app_config.h"

// The 16-pixel image of icons/icon.ico, taken out when the program is built.
RgbaImage embedded_window_icon();
