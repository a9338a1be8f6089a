/*
 * Moves a cursor over text to read literals, quoted strings and numbers, and writes and reads the
 * generic Value(...) form on top of that. The readers that can fail put the cursor back to where
 * they began before fail() throws, so the reported offset is the start of the item.
 */
#include "zel/TextForm.h"

#include <cctype>
#include <cstdlib>

namespace Zel {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

void CharRange::skipSpace() noexcept {
  while (pos_ != end_ && isSpace(*pos_)) ++pos_;
}

bool CharRange::consume(std::string_view literal) noexcept {
  // substr() stops at the end of the text, so a literal longer than the rest just compares
  // unequal.
  if (rest().substr(0, literal.size()) != literal) return false;
  pos_ += literal.size();
  return true;
}

void CharRange::expect(std::string_view literal) {
  std::size_t const start = offset();
  for (char c : literal) {
    if (c == ' ') {
      skipSpace();
    } else if (pos_ != end_ && *pos_ == c) {
      ++pos_;
    } else {
      resetTo(start);
      fail(fmt::format("'{}'", literal));
    }
  }
}

std::string_view CharRange::readIdentifier() noexcept {
  return takeWhile([](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string CharRange::readQuoted() {
  std::size_t const start = offset();
  if (!consume("'")) fail("a quoted string");
  std::string s;
  while (pos_ != end_ && *pos_ != '\'') {
    // Skips the backslash and keeps what follows: 'a\'b' reads as a'b.
    if (*pos_ == '\\' && pos_ + 1 != end_) ++pos_;
    s += *pos_++;
  }
  if (pos_ == end_) {
    resetTo(start);
    fail("a closing quote");
  }
  ++pos_;
  return s;
}

double CharRange::readDouble() {
  // Takes letters too, for exponents. strtod must then use the whole run, so 1.5x is refused
  // rather than read as 1.5.
  std::string_view text =
      takeWhile([](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.'; });
  // strtod needs a terminating null, which a view does not promise.
  std::string const s(text);
  char *end = nullptr;
  double const v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size()) {
    pos_ -= text.size();
    fail("a number");
  }
  return v;
}

void CharRange::fail(std::string_view what) const {
  throw ParseException(fmt::format("expected {} at offset {}", what, offset()));
}

void appendQuoted(std::string &out, std::string_view s) {
  out += '\'';
  for (char c : s) {
    // The two characters readQuoted() treats specially.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
}

ValueWriter::ValueWriter(std::string &out, std::string_view typeName) : out_(out) {
  out_ += "Value(";
  appendQuoted(out_, typeName);
  out_ += ", ** {";
}

void ValueWriter::fieldName(std::string_view name) {
  if (!first_) out_ += ", ";
  first_ = false;
  appendQuoted(out_, name);
  out_ += ": ";
}

ValueReader::ValueReader(CharRange &r, std::string_view typeName) : r_(r) {
  r_.expect("Value( '");
  r_.expect(typeName);
  r_.expect("' , ** {");
}

void ValueReader::fieldName(std::string_view name) {
  // A comma is required before every name but the first.
  r_.expect(first_ ? " '" : " , '");
  first_ = false;
  r_.expect(name);
  r_.expect("' : ");
}

}  // namespace Zel
