#pragma once

namespace orvell {

// Implemented by the Files channel's errors, so that the outbox worker can ask the user for an
// export folder instead of only counting a failed attempt.
class NoFolderAccessError {
public:
    virtual ~NoFolderAccessError() = default;

    // True for the case "no export folder available".
    virtual bool isNoFolderAccess() const = 0;
};

} // namespace orvell
