#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class CatalogErrorCode { cannotOpen, unreadable, duplicateIdentifier, itemNotFound };

// A failure of the song catalogue's file. The English text names the file or the item.
class CatalogError : public std::runtime_error {
public:
    CatalogError(CatalogErrorCode code, std::string_view subject);

    CatalogErrorCode code() const { return code_; }
    std::string_view localizationKey() const;

private:
    CatalogErrorCode code_;
};

} // namespace platform
