/*
 * Translates X11 key symbols into player commands by searching a constant table, so a new key
 * needs only a new row.
 */
#include "Keys.h"

#include <X11/keysym.h>

namespace tavlo_play {

namespace {

struct KeyCommand {
    KeySym key;
    Command command;
};

// Letters are listed in lower case only, so Shift+b, which arrives as XK_B, matches nothing. Plus
// and minus have a second row for the keypad, whose symbols differ.
constexpr KeyCommand kKeys[] = {
    {XK_space, Command::TogglePause},     {XK_Right, Command::StepForward},
    {XK_Left, Command::StepBack},         {XK_Up, Command::Faster},
    {XK_Down, Command::Slower},           {XK_Page_Up, Command::SeekForward},
    {XK_Page_Down, Command::SeekBack},    {XK_Home, Command::First},
    {XK_End, Command::Last},              {XK_b, Command::ToggleFastBack},
    {XK_z, Command::ToggleZoom},          {XK_plus, Command::Brighter},
    {XK_KP_Add, Command::Brighter},       {XK_minus, Command::Darker},
    {XK_KP_Subtract, Command::Darker},    {XK_d, Command::ToggleDefog},
    {XK_s, Command::ToggleStab},          {XK_h, Command::ToggleHD},
    {XK_p, Command::Snapshot},            {XK_q, Command::Quit},
};

} // namespace

std::optional<Command> CommandOfKey(KeySym key)
{
    // The first match wins, so a repeated key symbol would leave its later row without effect.
    for (const KeyCommand& k : kKeys)
        if (k.key == key)
            return k.command;
    // An unlisted key is no error; the caller gets an empty optional.
    return std::nullopt;
}

} // namespace tavlo_play
