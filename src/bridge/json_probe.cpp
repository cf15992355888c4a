#include "json_probe.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Counts open containers and keeps one top-level string; every other value
// is dropped as it is read.
class Probe : public nlohmann::json_sax<json> {
 public:
  Probe(JsonProbe& found, std::string_view member) : found_(found), member_(member) {}

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (at_member_) found_.member = std::move(value);
    return scalar();
  }
  bool key(string_t& name) override {
    at_member_ = depth_ == 1 && !member_.empty() && name == member_;
    // A repeated member counts as its last value.
    if (at_member_) found_.member.reset();
    return true;
  }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool scalar() {
    at_member_ = false;
    return true;
  }
  bool open() {
    at_member_ = false;
    if (depth_ >= kMaxNesting) found_.too_deep = true;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  JsonProbe& found_;
  std::string_view member_;
  int depth_ = 0;
  bool at_member_ = false;
};

}  // namespace

JsonProbe probe_json(std::string_view text, std::string_view member) {
  JsonProbe found;
  Probe probe(found, member);
  found.valid = json::sax_parse(text, &probe);
  if (!found.valid) found.member.reset();
  return found;
}
