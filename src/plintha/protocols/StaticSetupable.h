#pragma once

namespace plintha {

// Types that need a one-time set-up of their own at the type level. A type that claims it without
// providing setup() fails to compile rather than at run time.
template <class T>
concept StaticSetupable = requires {
    {T::setup()};
};

} // namespace plintha
