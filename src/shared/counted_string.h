#pragma once
// A text of at most N characters, as the program keeps all its texts: a longer text is cut to N.
// In record files it occupies one length byte plus N bytes, whatever its length.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shared {

template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

 public:
  static constexpr std::size_t Capacity = N;
  static constexpr std::size_t RecordSize = N + 1;

  CountedString() = default;
  CountedString(std::string_view text) { Assign(text); }  // NOLINT: texts convert implicitly
  CountedString(const char* text) : CountedString(std::string_view(text)) {}
  CountedString(const std::string& text) : CountedString(std::string_view(text)) {}

  void Assign(std::string_view text) { text_.assign(text.substr(0, N)); }
  void Append(std::string_view text) { text_.append(text.substr(0, N - text_.size())); }
  void Append(char c) {
    if (text_.size() < N) text_.push_back(c);
  }
  void RemoveLast() {
    if (!text_.empty()) text_.pop_back();
  }

  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT
  char operator[](std::size_t i) const { return text_[i]; }
  bool operator==(const CountedString&) const = default;
  bool operator==(std::string_view other) const { return text_ == other; }

  // Reads the length byte and that many characters (at most N) of a record field.
  static CountedString FromRecord(std::span<const std::uint8_t> field) {
    if (field.empty()) return {};
    std::size_t length = std::min<std::size_t>({std::size_t{field[0]}, N, field.size() - 1});
    return CountedString(std::string_view(reinterpret_cast<const char*>(field.data() + 1), length));
  }
  // Writes the length byte and the characters; the field's bytes after them stay as they were.
  void ToRecord(std::span<std::uint8_t> field) const {
    field[0] = static_cast<std::uint8_t>(text_.size());
    std::copy(text_.begin(), text_.end(), field.begin() + 1);
  }

 private:
  std::string text_;
};

// The program's general text: 255 characters at most.
using Text = CountedString<255>;

}  // namespace shared
