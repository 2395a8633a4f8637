/*
 * Translates stored key codes and modifier flags into X11 keysyms and modifier masks. The two
 * functions are independent and work on constant data, so they can be called in any order and from
 * any thread. Codes follow key positions rather than alphabetical order, and keypad keys have
 * keysyms of their own: 18 gives XK_1, but 83 gives XK_KP_1.
 */
#include "HostKit/KeyCodes.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace tovarine::hostkit {

namespace {

struct KeyEntry {
    quint16 code;
    quint32 keysym;
};

// The same places as the model's Qt key table, one keysym per code.
constexpr KeyEntry kKeys[] = {
    {0, XK_a},
    {1, XK_s},
    {2, XK_d},
    {3, XK_f},
    {4, XK_h},
    {5, XK_g},
    {6, XK_z},
    {7, XK_x},
    {8, XK_c},
    {9, XK_v},
    {11, XK_b},
    {12, XK_q},
    {13, XK_w},
    {14, XK_e},
    {15, XK_r},
    {16, XK_y},
    {17, XK_t},
    {18, XK_1},
    {19, XK_2},
    {20, XK_3},
    {21, XK_4},
    {22, XK_6},
    {23, XK_5},
    {24, XK_equal},
    {25, XK_9},
    {26, XK_7},
    {27, XK_minus},
    {28, XK_8},
    {29, XK_0},
    {30, XK_bracketright},
    {31, XK_o},
    {32, XK_u},
    {33, XK_bracketleft},
    {34, XK_i},
    {35, XK_p},
    {36, XK_Return},
    {37, XK_l},
    {38, XK_j},
    {39, XK_apostrophe},
    {40, XK_k},
    {41, XK_semicolon},
    {42, XK_backslash},
    {43, XK_comma},
    {44, XK_slash},
    {45, XK_n},
    {46, XK_m},
    {47, XK_period},
    {48, XK_Tab},
    {49, XK_space},
    {50, XK_grave},
    {51, XK_BackSpace},
    {65, XK_KP_Decimal},
    {67, XK_KP_Multiply},
    {69, XK_KP_Add},
    {75, XK_KP_Divide},
    {78, XK_KP_Subtract},
    {81, XK_KP_Equal},
    {82, XK_KP_0},
    {83, XK_KP_1},
    {84, XK_KP_2},
    {85, XK_KP_3},
    {86, XK_KP_4},
    {87, XK_KP_5},
    {88, XK_KP_6},
    {89, XK_KP_7},
    {91, XK_KP_8},
    {92, XK_KP_9},
    {96, XK_F5},
    {97, XK_F6},
    {98, XK_F7},
    {99, XK_F3},
    {100, XK_F8},
    {101, XK_F9},
    {103, XK_F11},
    {109, XK_F10},
    {111, XK_F12},
    {114, XK_Insert},
    {115, XK_Home},
    {116, XK_Prior},
    {117, XK_Delete},
    {118, XK_F4},
    {119, XK_End},
    {120, XK_F2},
    {121, XK_Next},
    {122, XK_F1},
    {123, XK_Left},
    {124, XK_Right},
    {125, XK_Down},
    {126, XK_Up},
};

} // namespace

// Searches the table from the start, so its order does not matter as long as no code appears
// twice. Code 0 is a real key, XK_a, so a missing entry is reported as nullopt and not as zero:
// code 10 has none. Letters give the lower-case keysym; Shift travels separately in the modifier
// mask.
std::optional<quint32> x11Keysym(quint16 storedKeyCode)
{
    for (const KeyEntry& entry : kKeys) {
        if (entry.code == storedKeyCode)
            return entry.keysym;
    }
    return std::nullopt;
}

// Ors one X11 bit per flag: Ctrl with Shift gives 4 | 1 = 5, and no flags give 0. Alt as Mod1 and
// Super as Mod4 is the usual X11 layout. Caps Lock and Num Lock are not part of the mask.
quint16 x11ModifierMask(KeyModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & CtrlKey)
        mask |= ControlMask;
    if (modifiers & AltKey)
        mask |= Mod1Mask;
    if (modifiers & SuperKey)
        mask |= Mod4Mask;
    if (modifiers & ShiftKey)
        mask |= ShiftMask;
    return mask;
}

} // namespace tovarine::hostkit
