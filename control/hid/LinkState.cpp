// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkState.h"

namespace hid
{
LinkState& LinkState::get()
{
    static LinkState state;
    return state;
}
} // namespace hid
