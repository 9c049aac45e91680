/*
 * Converts a gamma ramp to and from text. Parse alternates ReadNumber and ReadDelimiter over one
 * shared cursor and fills a local ramp, which reaches the caller only once the last number is in.
 * Fail stamps errors with the cursor's line, column and number, so these must move in step with
 * the position. Where the verdict depends on bytes beyond a cut-off text, EndOfText reports
 * TooLarge instead of a format error. FormatRampText writes text that the parser accepts.
 */
#include "core/RampFile.hpp"

#include <array>
#include <charconv>
#include <string>

namespace dca {
namespace {

class RampTextParser {
 public:
  RampTextParser(std::string_view text, bool complete) : text_(text), complete_(complete) {}

  std::optional<RampFileError> Parse(GammaRamp& ramp) {
    if (StartsWithByteOrderMark()) {
      return Fail(RampFileProblem::ByteOrderMark);
    }
    // A cut-off text that is only the beginning of a mark cannot be judged yet, so the cursor runs
    // to the end and the error is placed there.
    if (!complete_ && EndsWithinByteOrderMark()) {
      while (!AtEnd()) {
        Advance();
      }
      return EndOfText();  // the rest of the mark may follow
    }
    GammaRamp parsed;
    // Word k goes to level k / 3, channel k % 3: k = 4 is the green word of level 1.
    for (int k = 0; k < kRampWords; ++k) {
      number_ = k + 1;
      SkipSpaces();
      std::int16_t word = 0;
      if (auto error = ReadNumber(word)) {
        return error;
      }
      parsed.At(k / kChannels, static_cast<ChannelIndex>(k % kChannels)) = word;
      // No delimiter is read after the last number, so whatever follows it is ignored, such as the
      // final line break from FormatRampText.
      if (k + 1 < kRampWords) {
        if (auto error = ReadDelimiter()) {
          return error;
        }
      }
    }
    ramp = parsed;
    return std::nullopt;
  }

 private:
  [[nodiscard]] bool AtEnd() const { return pos_ >= text_.size(); }
  // Gives '\0' past the end, just as a NUL byte in the text would; AtEnd and HasAhead tell the two
  // apart.
  [[nodiscard]] char Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  [[nodiscard]] bool HasAhead(std::size_t ahead) const { return pos_ + ahead < text_.size(); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Moves within a line only; ReadDelimiter handles the step to the next line itself.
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
    if (Peek() == '\n' || (Peek() == '\r' && HasAhead(1) && Peek(1) != '\n')) {
      return Fail(RampFileProblem::LoneLineBreak);
    }
    // The carriage return is the last byte here, so in a cut-off text its line feed may still
    // follow.
    if (Peek() == '\r' && !HasAhead(1)) {
      return complete_ ? Fail(RampFileProblem::LoneLineBreak) : EndOfText();
    }
    return Fail(RampFileProblem::EmptyField);
  }

  std::optional<RampFileError> ReadNumber(std::int16_t& word) {
    if (AtEnd()) {
      return EndOfText();
    }
    if (Peek() == ',' || Peek() == '\r' || Peek() == '\n') {
      return MisplacedSeparator();
    }
    // Taken before any character is consumed, so a range error points at the number's first
    // character, minus sign included, and not behind its digits.
    const RampFileError start = Fail(RampFileProblem::NumberOutOfRange);
    const bool negative = Peek() == '-';
    if (negative) {
      Advance();
    }
    if (AtEnd()) {
      // A minus sign ends the text: no number in a whole file; a cut-off one may go on with digits.
      return complete_ ? Fail(RampFileProblem::NotANumber) : EndOfText();
    }
    if (!IsDigit(Peek())) {
      return Fail(RampFileProblem::NotANumber);
    }
    std::int32_t magnitude = 0;
    bool tooBig = false;
    while (!AtEnd() && IsDigit(Peek())) {
      magnitude = magnitude * 10 + (Peek() - '0');
      // The bound is 32768, not 32767, because "-32768" is valid; a positive 32768 passes here and
      // is rejected by the range check below.
      if (magnitude > 32768) {
        tooBig = true;
        magnitude = 32769;  // keeps the accumulator bounded for arbitrarily long digit runs
      }
      Advance();
    }
    if (AtEnd() && !complete_) {
      return EndOfText();  // the digits may go on past what was read
    }
    const std::int32_t value = negative ? -magnitude : magnitude;
    if (tooBig || value > 32767 || value < -32768) {
      return start;
    }
    word = static_cast<std::int16_t>(value);
    return std::nullopt;
  }

  std::optional<RampFileError> ReadDelimiter() {
    // Spaces before a separator are allowed; the count only serves to tell "12 34"
    // (SpacesBetweenNumbers) from "12-3" (NotANumber).
    const std::size_t spaces = SkipSpaces();
    if (AtEnd()) {
      return EndOfText();
    }
    const char c = Peek();
    if (c == ',') {
      Advance();
      return std::nullopt;
    }
    if (c == '\r') {
      if (!HasAhead(1)) {
        return complete_ ? Fail(RampFileProblem::LoneLineBreak) : EndOfText();
      }
      if (Peek(1) != '\n') {
        return Fail(RampFileProblem::LoneLineBreak);
      }
      // Skips both CR and LF by hand, since Advance would carry the old line's column over.
      pos_ += 2;
      ++line_;
      column_ = 1;
      return std::nullopt;
    }
    if (c == '\n') {
      return Fail(RampFileProblem::LoneLineBreak);
    }
    if (spaces > 0 && (IsDigit(c) || c == '-')) {
      return Fail(RampFileProblem::SpacesBetweenNumbers);
    }
    return Fail(RampFileProblem::NotANumber);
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

std::optional<RampFileError> ParseRampText(std::string_view text, bool complete, GammaRamp& ramp) {
  return RampTextParser(text, complete).Parse(ramp);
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
      text.append(digits.data(), end);
      // The parser takes a comma and CR LF as equal separators, so the three-per-line layout is
      // for readers only.
      text += c + 1 < kChannels ? "," : "\r\n";
    }
  }
  return text;
}

}  // namespace dca
