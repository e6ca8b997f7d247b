#include "platform/host/console/key_translation.h"

#include <optional>

#include "platform/host/line/code_page_437.h"

namespace platform {
namespace {

constexpr std::uint8_t kEsc = 27;

// A PC key's scan codes: alone and with Shift, Ctrl or Alt held (0 where the PC gives none).
struct KeyScans {
  std::uint8_t Plain = 0, Shift = 0, Ctrl = 0, Alt = 0;
};

constexpr KeyScans kF1{59, 84, 94, 104}, kF2{60, 85, 95, 105}, kF3{61, 86, 96, 106},
    kF4{62, 87, 97, 107}, kF5{63, 88, 98, 108}, kF6{64, 89, 99, 109}, kF7{65, 90, 100, 110},
    kF8{66, 91, 101, 111}, kF9{67, 92, 102, 112}, kF10{68, 93, 103, 113}, kF11{133, 135, 137, 139},
    kF12{134, 136, 138, 140};
constexpr KeyScans kUp{72, 72, 141, 152}, kDown{80, 80, 145, 160}, kLeft{75, 75, 115, 155},
    kRight{77, 77, 116, 157}, kHome{71, 71, 119, 151}, kEnd{79, 79, 117, 159},
    kPageUp{73, 73, 132, 153}, kPageDown{81, 81, 118, 161}, kInsert{82, 82, 146, 162},
    kDelete{83, 83, 147, 163};

struct LetterKey {
  char Final = 0;
  const KeyScans* Key = nullptr;
};

// ESC [ x and ESC O x, with or without a modifier parameter (xterm, VT220, rxvt).
constexpr LetterKey kLetterKeys[] = {
    {'A', &kUp},  {'B', &kDown}, {'C', &kRight}, {'D', &kLeft}, {'H', &kHome},
    {'F', &kEnd}, {'P', &kF1},   {'Q', &kF2},    {'R', &kF3},   {'S', &kF4},
};

// rxvt: ESC [ a-d are the arrows with Shift, ESC O a-d with Ctrl.
constexpr LetterKey kRxvtArrows[] = {{'a', &kUp}, {'b', &kDown}, {'c', &kRight}, {'d', &kLeft}};

// The Linux console's ESC [ [ A to E.
constexpr LetterKey kLinuxConsoleKeys[] = {
    {'A', &kF1}, {'B', &kF2}, {'C', &kF3}, {'D', &kF4}, {'E', &kF5}};

struct NumberKey {
  int Number = 0;
  const KeyScans* Key = nullptr;
};

// ESC [ n ~ (VT220 editing keys, xterm and rxvt function keys; 7 and 8 are rxvt's Home, End).
constexpr NumberKey kNumberKeys[] = {
    {1, &kHome},     {2, &kInsert}, {3, &kDelete}, {4, &kEnd},  {5, &kPageUp},
    {6, &kPageDown}, {7, &kHome},   {8, &kEnd},    {11, &kF1},  {12, &kF2},
    {13, &kF3},      {14, &kF4},    {15, &kF5},    {17, &kF6},  {18, &kF7},
    {19, &kF8},      {20, &kF9},    {21, &kF10},   {23, &kF11}, {24, &kF12},
};

// Alt with a letter or digit arrives as ESC and the character; the PC gives 0 and its scan
// code, which for letters follows the keyboard's rows ("_" stands for keys between them).
constexpr std::string_view kAltLetters = "qwertyuiop____asdfghjkl_____zxcvbnm";
constexpr std::uint8_t kAltLettersFirstScan = 16;
constexpr std::uint8_t kAltDigitOneScan = 120;  // Alt-1 to Alt-9, then Alt-0

enum class Modifier { None, Shift, Ctrl, Alt, Other };

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
Modifier XtermModifier(int parameter) {
  switch (parameter) {
    case 0:
    case 1:
      return Modifier::None;
    case 2:
      return Modifier::Shift;
    case 3:
      return Modifier::Alt;
    case 5:
      return Modifier::Ctrl;
    default:
      return Modifier::Other;
  }
}

std::optional<TerminalKey> Extended(const KeyScans* key, Modifier modifier) {
  if (key == nullptr) return std::nullopt;
  std::uint8_t scan = 0;
  switch (modifier) {
    case Modifier::None:
      scan = key->Plain;
      break;
    case Modifier::Shift:
      scan = key->Shift;
      break;
    case Modifier::Ctrl:
      scan = key->Ctrl;
      break;
    case Modifier::Alt:
      scan = key->Alt;
      break;
    case Modifier::Other:
      break;
  }
  if (scan == 0) return std::nullopt;
  return TerminalKey{TerminalKeyKind::Extended, scan};
}

template <typename Table>
const KeyScans* FindLetter(const Table& table, char final) {
  for (const LetterKey& entry : table)
    if (entry.Final == final) return entry.Key;
  return nullptr;
}

const KeyScans* FindNumber(int number) {
  for (const NumberKey& entry : kNumberKeys)
    if (entry.Number == number) return entry.Key;
  return nullptr;
}

TerminalKey Character(std::uint8_t code) {
  return TerminalKey{TerminalKeyKind::Character, code};
}

// One step of the translation: the bytes it used (0 when it needs more input) and the key it
// yields, if any.
struct Step {
  std::size_t Length = 0;
  std::optional<TerminalKey> Key;
};

std::uint8_t Byte(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// An unfinished sequence: wait for more, or take the Esc as a key of its own.
Step Unfinished(bool more_may_follow) {
  if (more_may_follow) return Step{};
  return Step{1, Character(kEsc)};
}

std::optional<TerminalKey> CsiKey(const std::vector<int>& numbers, char final) {
  int first = numbers.empty() ? 0 : numbers[0];
  int second = numbers.size() >= 2 ? numbers[1] : 1;
  switch (final) {
    case '~':
      return Extended(FindNumber(first), XtermModifier(second));
    case '$':  // rxvt: Shift
      return Extended(FindNumber(first), Modifier::Shift);
    case '^':  // rxvt: Ctrl
      return Extended(FindNumber(first), Modifier::Ctrl);
    case 'Z':  // Shift-Tab
      return TerminalKey{TerminalKeyKind::Extended, 15};
    default:
      break;
  }
  if (const KeyScans* key = FindLetter(kRxvtArrows, final)) return Extended(key, Modifier::Shift);
  int modifier = numbers.size() >= 2 ? numbers[1] : first;
  return Extended(FindLetter(kLetterKeys, final), XtermModifier(modifier));
}

constexpr std::size_t kMaxParameterBytes = 16;

Step TranslateCsi(std::string_view s, bool more_may_follow) {
  if (s.size() < 3) return Unfinished(more_may_follow);
  if (s[2] == '[') {
    if (s.size() < 4) return Unfinished(more_may_follow);
    return Step{4, Extended(FindLetter(kLinuxConsoleKeys, s[3]), Modifier::None)};
  }
  std::vector<int> numbers;
  std::size_t i = 2;
  int number = 0;
  bool in_number = false;
  for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'); ++i) {
    if (i - 2 >= kMaxParameterBytes) return Step{1, Character(kEsc)};
    if (s[i] == ';') {
      numbers.push_back(number);
      number = 0;
      in_number = false;
    } else {
      number = number * 10 + (s[i] - '0');
      in_number = true;
    }
  }
  if (in_number || !numbers.empty()) numbers.push_back(number);
  if (i == s.size()) return Unfinished(more_may_follow);
  std::uint8_t final = Byte(s, i);
  if ((final >= 0x40 && final <= 0x7E) || final == '$')
    return Step{i + 1, CsiKey(numbers, static_cast<char>(final))};
  return Step{1, Character(kEsc)};
}

Step TranslateSs3(std::string_view s, bool more_may_follow) {
  std::size_t i = 2;
  int modifier = 1;
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') modifier = s[i++] - '0';
  if (i >= s.size()) return Unfinished(more_may_follow);
  std::uint8_t final = Byte(s, i);
  if (final < 0x40 || final > 0x7E) return Step{1, Character(kEsc)};
  Step step{i + 1, std::nullopt};
  if (final == 'M') {
    step.Key = Character(13);  // keypad Enter
  } else if (final >= 'j' && final <= 'y') {
    step.Key = Character(final - 0x40);  // keypad * + , - . / and 0 to 9
  } else if (const KeyScans* key = FindLetter(kRxvtArrows, static_cast<char>(final))) {
    step.Key = Extended(key, Modifier::Ctrl);
  } else {
    step.Key = Extended(FindLetter(kLetterKeys, static_cast<char>(final)), XtermModifier(modifier));
  }
  return step;
}

std::optional<std::uint8_t> AltScan(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') {
    std::size_t at = kAltLetters.find(c);
    return static_cast<std::uint8_t>(kAltLettersFirstScan + at);
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(kAltDigitOneScan + (c - '1'));
  if (c == '0') return static_cast<std::uint8_t>(kAltDigitOneScan + 9);
  return std::nullopt;
}

Step TranslateEscape(std::string_view s, bool more_may_follow) {
  if (s.size() < 2) return Unfinished(more_may_follow);
  if (s[1] == '[') return TranslateCsi(s, more_may_follow);
  if (s[1] == 'O') {
    if (s.size() < 3) return Unfinished(more_may_follow);
    return TranslateSs3(s, more_may_follow);
  }
  if (std::optional<std::uint8_t> scan = AltScan(s[1]))
    return Step{2, TerminalKey{TerminalKeyKind::Extended, *scan}};
  return Step{1, Character(kEsc)};
}

// A UTF-8 character becomes its code page 437 byte; one that the PC cannot type is dropped.
// Bytes that are not UTF-8 pass as they are.
Step TranslateUtf8(std::string_view s, bool more_may_follow) {
  Utf8Character character = Cp437FromUtf8(s, more_may_follow);
  if (character.Length == 0) return Step{};
  return Step{character.Length,
              character.Byte ? std::optional(Character(*character.Byte)) : std::nullopt};
}

Step TranslateOne(std::string_view s, bool more_may_follow) {
  std::uint8_t byte = Byte(s, 0);
  switch (byte) {
    case kEsc:
      return TranslateEscape(s, more_may_follow);
    case 0:  // Ctrl-@: the PC gives 0 and 3
      return Step{1, TerminalKey{TerminalKeyKind::Extended, 3}};
    case 3:
      return Step{1, TerminalKey{TerminalKeyKind::Break, 3}};
    case 127:  // the terminal's Backspace
      return Step{1, Character(8)};
    case '\r':
      return Step{s.size() >= 2 && s[1] == '\n' ? 2u : 1u, Character(13)};
    case '\n':
      return Step{1, Character(13)};
    default:
      break;
  }
  if (byte >= 0xC2 && byte <= 0xF4) return TranslateUtf8(s, more_may_follow);
  return Step{1, Character(byte)};
}

}  // namespace

TerminalInput TranslateTerminalInput(std::string_view bytes, bool more_may_follow) {
  TerminalInput result;
  while (result.Consumed < bytes.size()) {
    Step step = TranslateOne(bytes.substr(result.Consumed), more_may_follow);
    if (step.Length == 0) break;
    if (step.Key) result.Keys.push_back(*step.Key);
    result.Consumed += step.Length;
  }
  return result;
}

}  // namespace platform
