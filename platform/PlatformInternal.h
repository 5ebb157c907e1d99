// Declarations shared by the platform layer's own sources only.
#pragma once

#include <functional>

#include "WinDef.h"

class CWnd;

// Makes the object name the window (null: none), so that it lets go when the window goes.
void AfxAttach(CWnd& wnd, HWND hWnd);

// Selects the whole text of an edit control, as a failed exchange does before the user types.
void AfxSelectAllText(CWnd* pEdit);

// Runs at the start of each AfxServeEventsDroppingInput (an empty one: nothing), so that a test
// can act while a handler works; gives the one it replaces.
std::function<void()> AfxSetServeEventsHook(std::function<void()> hook);
