/*
 * Maps the directory entry's text back to path bytes.
 */
#include "app/directory_text.h"

#include "app/text_bridge.h"

namespace brenvik {

std::string DirectoryText::bytes_for(const QString& entry) const {
    // Retyping the identical text yields bytes_ again.
    return entry == shown_ ? bytes_ : utf8_from_text(entry);
}

} // namespace brenvik
