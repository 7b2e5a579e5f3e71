// The layer's headers declare some names of the classic desktop's API (RGB, TA_CENTER,
// VK_SPACE, CreateDC, TextOut ...) that the Windows SDK defines as macros. A header
// includes this before such declarations and ClassicNamesEnd.h after them: meanwhile the
// SDK's macros are set aside, so that the layer's headers and <windows.h> go into one
// file in any order. The names themselves live in namespace vcl, out of the way of the
// SDK's own types of the same names (HDC, HWND): a file of the program says
// `using namespace vcl;` and writes them as they are. No include guard: it is meant to be
// included once per header that needs it.
#pragma push_macro("RGB")
#pragma push_macro("GetRValue")
#pragma push_macro("GetGValue")
#pragma push_macro("GetBValue")
#pragma push_macro("DEFAULT_CHARSET")
#pragma push_macro("TA_LEFT")
#pragma push_macro("TA_RIGHT")
#pragma push_macro("TA_CENTER")
#pragma push_macro("TA_TOP")
#pragma push_macro("TA_BOTTOM")
#pragma push_macro("TA_BASELINE")
#pragma push_macro("VK_BACK")
#pragma push_macro("VK_TAB")
#pragma push_macro("VK_RETURN")
#pragma push_macro("VK_SHIFT")
#pragma push_macro("VK_CONTROL")
#pragma push_macro("VK_MENU")
#pragma push_macro("VK_ESCAPE")
#pragma push_macro("VK_SPACE")
#pragma push_macro("VK_PRIOR")
#pragma push_macro("VK_NEXT")
#pragma push_macro("VK_END")
#pragma push_macro("VK_HOME")
#pragma push_macro("VK_LEFT")
#pragma push_macro("VK_UP")
#pragma push_macro("VK_RIGHT")
#pragma push_macro("VK_DOWN")
#pragma push_macro("VK_INSERT")
#pragma push_macro("VK_DELETE")
#pragma push_macro("VK_F1")
#pragma push_macro("LOGPIXELSX")
#pragma push_macro("LOGPIXELSY")
#pragma push_macro("SW_SHOWNORMAL")
#pragma push_macro("CF_TEXT")
#pragma push_macro("CF_BITMAP")
#pragma push_macro("CreateDC")
#pragma push_macro("ShellExecute")
#pragma push_macro("TextOut")
#pragma push_macro("GetEnvironmentVariable")
#undef RGB
#undef GetRValue
#undef GetGValue
#undef GetBValue
#undef DEFAULT_CHARSET
#undef TA_LEFT
#undef TA_RIGHT
#undef TA_CENTER
#undef TA_TOP
#undef TA_BOTTOM
#undef TA_BASELINE
#undef VK_BACK
#undef VK_TAB
#undef VK_RETURN
#undef VK_SHIFT
#undef VK_CONTROL
#undef VK_MENU
#undef VK_ESCAPE
#undef VK_SPACE
#undef VK_PRIOR
#undef VK_NEXT
#undef VK_END
#undef VK_HOME
#undef VK_LEFT
#undef VK_UP
#undef VK_RIGHT
#undef VK_DOWN
#undef VK_INSERT
#undef VK_DELETE
#undef VK_F1
#undef LOGPIXELSX
#undef LOGPIXELSY
#undef SW_SHOWNORMAL
#undef CF_TEXT
#undef CF_BITMAP
#undef CreateDC
#undef ShellExecute
#undef TextOut
#undef GetEnvironmentVariable
