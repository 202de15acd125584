// The operations of the Windows front end, over the state in app_state.h.
// Those without a context argument work on the program-wide `app`; the
// others take the state they need.
#pragma once

#include <windows.h>

struct AppState;

// Start-up: window, controls, resources, device contexts; then the message
// loop. Returns the process exit code.
int runApplication(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_COMMAND: the six controls' commands.
void handleCommand(const AppState& state, int id);

// Load image: open dialog, load scaled to 127 x 63, refresh.
void loadImageCommand();
// The file's picture as a 127 x 63 bitmap compatible with display, scaled to
// that size; null when it does not load.
HBITMAP loadPictureFile(HDC display, const char* path);
// Create code: save dialog, write the program of the current grid, refresh.
void exportCodeCommand();

// Draw the picture at (20, 50), sample it back, classify, draw the preview,
// focus the Load-image button.
void refreshView();
// Onto the window and onto the off-screen copy of the sampled area.
void drawSourceImage();
// The copy that drawSourceImage draws and sampleScreen reads; once, at
// start-up, after the device contexts.
void createPictureCopy(AppState& state);
void sampleScreen();

// The preview at (160, 50): cell (x, y) is a 2 x 2 square in the colour of a
// cell character ('?' blank, '<' blue, '=' green, '>' orange).
void drawCell(int x, int y, int character);
void drawPreview();
