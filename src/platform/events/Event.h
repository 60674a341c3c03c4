#pragma once

#include <any>
#include <map>
#include <string>

namespace platform {

using UserInfo = std::map<std::string, std::any>;

// An app-wide notification: a name, the object it is about (often empty) and extra values.
struct Event {
    std::string name;
    std::any object;
    UserInfo userInfo;
};

} // namespace platform
