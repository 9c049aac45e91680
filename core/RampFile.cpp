/*
 * Turns ramp text into a GammaRamp and back, and output names into file names and back. Parsing is
 * a single forward pass: a cursor with line, column and number position moves through the text,
 * alternating between one number and one delimiter, and the first problem ends the pass with that
 * position. A flag saying whether the text is the whole file decides how running out of text is
 * reported. The two file name functions are kept as strict inverses, the decoder calling the
 * encoder to check its own result.
 */
#include "core/RampFile.hpp"

#include <array>
#include <charconv>
#include <string>

namespace dca {
namespace {

// Single use: Parse starts from the cursor's initial position and never resets it. The text is
// only viewed, so the caller's buffer must outlive the parser.
class RampTextParser {
 public:
  RampTextParser(std::string_view text, bool complete) : text_(text), complete_(complete) {}

  std::expected<GammaRamp, RampFileError> Parse() {
    if (StartsWithByteOrderMark()) {
      return std::unexpected(Fail(RampFileProblem::ByteOrderMark));
    }
    if (!complete_ && EndsWithinByteOrderMark()) {
      // Moves to the end so that the reported column is where the text stopped, not column 1.
      while (!AtEnd()) {
        Advance();
      }
      return std::unexpected(EndOfText());  // the rest of the mark may follow
    }
    GammaRamp parsed;
    for (int k = 0; k < kRampWords; ++k) {
      // Set before the number is read and kept through its delimiter, so a bad separator after the
      // fifth number is reported with number 5.
      number_ = k + 1;
      SkipSpaces();
      const std::expected<std::int16_t, RampFileError> word = ReadNumber();
      if (!word) {
        return std::unexpected(word.error());
      }
      // The text runs channel by channel within a level, while the ramp stores whole channels: k =
      // 4 is level 1, channel 1 (green), which At puts in word 257.
      parsed.At(k / kChannels, static_cast<ChannelIndex>(k % kChannels)) = *word;
      // No delimiter is required after the last number, so a whole file may end right at its final
      // digit.
      if (k + 1 < kRampWords) {
        if (const std::expected<void, RampFileError> read = ReadDelimiter(); !read) {
          return std::unexpected(read.error());
        }
      }
    }
    return parsed;
  }

 private:
  [[nodiscard]] bool AtEnd() const { return pos_ >= text_.size(); }
  [[nodiscard]] char Peek(std::size_t ahead = 0) const {
    // Past the end this gives '\0', which a NUL byte in the text gives too; AtEnd and HasAhead
    // tell the two apart.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  [[nodiscard]] bool HasAhead(std::size_t ahead) const { return pos_ + ahead < text_.size(); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  void Advance() {
    ++pos_;
    ++column_;
  }

  static constexpr std::string_view kByteOrderMarks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};

  bool StartsWithByteOrderMark() const {
    for (const std::string_view mark : kByteOrderMarks) {
      if (text_.starts_with(mark)) {
        return true;
      }
    }
    return false;
  }

  bool EndsWithinByteOrderMark() const {
    for (const std::string_view mark : kByteOrderMarks) {
      if (!text_.empty() && text_.size() < mark.size() && mark.starts_with(text_)) {
        return true;
      }
    }
    return false;
  }

  std::size_t SkipSpaces() {
    std::size_t skipped = 0;
    while (Peek() == ' ' && !AtEnd()) {
      Advance();
      ++skipped;
    }
    return skipped;
  }

  RampFileError Fail(RampFileProblem problem) const {
    return RampFileError{problem, line_, column_, number_};
  }

  // Running out of text is a short file only when the text is the whole file.
  RampFileError EndOfText() const {
    return Fail(complete_ ? RampFileProblem::TooFewNumbers : RampFileProblem::TooLarge);
  }

  // Classifies a line break or comma found where a number should start.
  RampFileError MisplacedSeparator() const {
    // A CR LF pair passes both tests and ends as EmptyField, like a comma: a blank line is a
    // missing number, not a bad line break.
    if (Peek() == '\n' || (Peek() == '\r' && HasAhead(1) && Peek(1) != '\n')) {
      return Fail(RampFileProblem::LoneLineBreak);
    }
    if (Peek() == '\r' && !HasAhead(1)) {
      return complete_ ? Fail(RampFileProblem::LoneLineBreak) : EndOfText();
    }
    return Fail(RampFileProblem::EmptyField);
  }

  std::expected<std::int16_t, RampFileError> ReadNumber() {
    if (AtEnd()) {
      return std::unexpected(EndOfText());
    }
    if (Peek() == ',' || Peek() == '\r' || Peek() == '\n') {
      return std::unexpected(MisplacedSeparator());
    }
    // Captured before the sign and digits are consumed, so an out-of-range number is reported at
    // its first character.
    const RampFileError start = Fail(RampFileProblem::NumberOutOfRange);
    const bool negative = Peek() == '-';
    if (negative) {
      Advance();
    }
    if (AtEnd()) {
      // A minus sign ends the text: no number in a whole file; a cut-off one may go on with digits.
      return std::unexpected(complete_ ? Fail(RampFileProblem::NotANumber) : EndOfText());
    }
    if (!IsDigit(Peek())) {
      return std::unexpected(Fail(RampFileProblem::NotANumber));
    }
    std::int32_t magnitude = 0;
    bool tooBig = false;
    while (!AtEnd() && IsDigit(Peek())) {
      magnitude = magnitude * 10 + (Peek() - '0');
      // 32768 itself must pass here, since the sign is applied later: "-32768" is valid, while
      // "32768" fails the range check below.
      if (magnitude > 32768) {
        tooBig = true;
        magnitude = 32769;  // keeps the accumulator bounded for arbitrarily long digit runs
      }
      Advance();
    }
    if (AtEnd() && !complete_) {
      return std::unexpected(EndOfText());  // the digits may go on past what was read
    }
    const std::int32_t value = negative ? -magnitude : magnitude;
    if (tooBig || value > 32767 || value < -32768) {
      return std::unexpected(start);
    }
    return static_cast<std::int16_t>(value);
  }

  // Comma and CR LF are interchangeable here, so the number of values on a line is not checked.
  // Spaces may precede either one.
  std::expected<void, RampFileError> ReadDelimiter() {
    const std::size_t spaces = SkipSpaces();
    if (AtEnd()) {
      return std::unexpected(EndOfText());
    }
    const char c = Peek();
    if (c == ',') {
      Advance();
      return {};
    }
    if (c == '\r') {
      if (!HasAhead(1)) {
        return std::unexpected(complete_ ? Fail(RampFileProblem::LoneLineBreak) : EndOfText());
      }
      if (Peek(1) != '\n') {
        return std::unexpected(Fail(RampFileProblem::LoneLineBreak));
      }
      // Bypasses Advance because the column restarts at 1 on the new line.
      pos_ += 2;
      ++line_;
      column_ = 1;
      return {};
    }
    if (c == '\n') {
      return std::unexpected(Fail(RampFileProblem::LoneLineBreak));
    }
    // "1 2" gets the more specific error, while "1-2" and "1 x" are NotANumber.
    if (spaces > 0 && (IsDigit(c) || c == '-')) {
      return std::unexpected(Fail(RampFileProblem::SpacesBetweenNumbers));
    }
    return std::unexpected(Fail(RampFileProblem::NotANumber));
  }

  std::string_view text_;
  bool complete_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  int number_ = 1;
};

}  // namespace

FilePath RampFilePath(const FilePath& programDirectory) {
  return programDirectory.Joined(kRampFileName);
}

std::expected<GammaRamp, RampFileError> ParseRampText(std::string_view text, bool complete) {
  return RampTextParser(text, complete).Parse();
}

std::string FormatRampText(const GammaRamp& ramp) {
  // "-32768," is the longest field; a level's line is at most three of them and CR LF.
  constexpr std::size_t kLongestLine = 3 * 7 + 1;
  std::string text;
  text.reserve(kInputLevels * kLongestLine);
  std::array<char, 8> digits{};
  for (int level = 0; level < kInputLevels; ++level) {
    for (ChannelIndex c = 0; c < kChannels; ++c) {
      const auto [end, status] =
          std::to_chars(digits.data(), digits.data() + digits.size(), ramp.At(level, c));
      static_cast<void>(status);  // an int16_t always fits in eight characters
      // to_chars writes no terminator, so the field's length comes from `end`.
      text.append(digits.data(), end);
      text += c + 1 < kChannels ? "," : "\r\n";
    }
  }
  return text;
}

namespace {

// Leaves out '%' and '.', so an escape or the extension cannot be confused with a literal byte of
// the name.
bool IsPlainNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Takes upper case only, matching the digits KeptRampFileName writes.
std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return std::nullopt;
}

}  // namespace

// For example, "a.b" becomes "a%2Eb.ms".
std::string KeptRampFileName(std::string_view outputName) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string name;
  for (const char c : outputName) {
    if (IsPlainNameByte(c)) {
      name += c;
    } else {
      // Unsigned first: a byte from 0x80 up may be a negative char, and shifting that would give
      // an index outside kHex.
      const auto byte = static_cast<unsigned char>(c);
      name += '%';
      name += kHex[byte >> 4U];
      name += kHex[byte & 15U];
    }
  }
  name += kKeptRampExtension;
  return name;
}

std::optional<std::string> OutputNameOfKeptRamp(std::string_view fileName) {
  // The bare extension, which an empty output name would produce, is refused too.
  if (!fileName.ends_with(kKeptRampExtension) || fileName.size() == kKeptRampExtension.size()) {
    return std::nullopt;
  }
  const std::string_view stem = fileName.substr(0, fileName.size() - kKeptRampExtension.size());
  std::string name;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    if (stem[i] != '%') {
      name += stem[i];
      continue;
    }
    // Both digits must lie within the stem, so a name cut to "%4" is refused. A missing high digit
    // leaves low empty too, and one test covers both.
    const std::optional<int> high = i + 2 < stem.size() ? HexDigit(stem[i + 1]) : std::nullopt;
    const std::optional<int> low = high ? HexDigit(stem[i + 2]) : std::nullopt;
    if (!low) {
      return std::nullopt;
    }
    name += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  // Only the one spelling KeptRampFileName gives, so that two files never name one output.
  if (KeptRampFileName(name) != fileName) {
    return std::nullopt;
  }
  return name;
}

}  // namespace dca
