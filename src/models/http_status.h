#pragma once
// Status numbers with their standard reason phrases, as download errors show them.
#include <string>
#include <string_view>

namespace murmel::models {

// "Not Found" for 404; "<unknown status code>" for a number without one.
std::string_view reason_phrase(long status);

// "404 Not Found".
std::string status_text(long status);

}  // namespace murmel::models
