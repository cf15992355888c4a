#pragma once

#include <string>
#include <string_view>

// Percent-decodes `text`; a "%" without two hex digits stays as it is, and
// decoded bytes that are not valid UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

// The path a request address asks for below the page origin: without query
// or fragment, one trailing "/" and one leading "/", percent-decoded;
// "index.html" for the origin itself or any address outside it.
std::string requested_path(std::string_view url);

// The table key of a path: segments split at "/" and "\", empty and "."
// segments dropped, ".." kept, joined with "/" after a leading "/".
std::string asset_key(std::string_view path);
