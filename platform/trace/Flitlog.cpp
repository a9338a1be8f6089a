/*
 * Keeps trace records in a fixed-capacity ring and turns them into text on demand. append() picks
 * a slot, stamps it with time, handle, level, style and format, and returns its argument vector
 * for the caller to fill; the format is not expanded at that point. lines() walks the ring from
 * the oldest record and renders each by its style, and dump() joins the result. handle() finds or
 * creates handles by name and passes new ones to the trace levels, which set their mask.
 */
#include "trace/Flitlog.h"

#include <fmt/format.h>

#include <map>
#include <memory>

#include "trace/TraceLevels.h"

namespace Flitlog {

namespace {

struct Record {
  Zel::Seconds time;
  TraceHandle const *handle;
  std::string_view format;
  std::uint8_t level;
  Style style;
  std::vector<Arg> args;
};

// Never destroyed: records may be written from static destructors.
struct Ring {
  std::vector<Record> records;  // grows to `capacity`, then `next` wraps over the oldest
  // Slot the next overwrite takes, which holds the oldest record once the ring is full.
  std::size_t next = 0;
};

Ring &ring() {
  static auto *r = new Ring;
  return *r;
}

std::string argText(Arg const &a) {
  return std::visit(
      [](auto const &v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? "true" : "false";
        } else {
          return fmt::format("{}", v);
        }
      },
      a);
}

// Works in a single pass, so a "%s" inside an argument's text is not expanded again. A "%s" with
// no argument left, a lone "%" and other pairs are copied unchanged.
std::string percentText(std::string_view f, std::vector<Arg> const &args) {
  std::string out;
  out.reserve(f.size() + 16 * args.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size()) {
      if (f[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (f[i + 1] == 's' && next < args.size()) {
        out += argText(args[next++]);
        ++i;
        continue;
      }
    }
    out += f[i];
  }
  return out;
}

// One {fmt} replacement field ("{}", "{:x}", "{1:>4}") applied to a stored argument. A spec the
// stored form cannot take (a value type kept as text) falls back to the plain text.
std::string fieldText(std::string_view spec, Arg const &a) {
  std::string field = "{";
  field += spec;
  field += '}';
  try {
    return std::visit([&](auto const &v) { return fmt::format(fmt::runtime(field), v); }, a);
  } catch (fmt::format_error const &) {
    return argText(a);
  }
}

std::string braceText(std::string_view f, std::vector<Arg> const &args) {
  std::string out;
  out.reserve(f.size() + 16 * args.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char const c = f[i];
    if ((c == '{' || c == '}') && i + 1 < f.size() && f[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    std::size_t const close = f.find('}', i + 1);
    if (close == std::string_view::npos) {
      out.append(f.substr(i));
      break;
    }
    std::string_view field = f.substr(i + 1, close - i - 1);
    // Numbered fields advance next too: "{0} {}" takes arguments 0 and 1. For "{1:>4}" the digits
    // set index to 1 and leave ":>4" as the spec.
    std::size_t index = next++;
    if (!field.empty() && field.front() >= '0' && field.front() <= '9') {
      index = 0;
      while (!field.empty() && field.front() >= '0' && field.front() <= '9') {
        index = index * 10 + static_cast<std::size_t>(field.front() - '0');
        field.remove_prefix(1);
      }
    }
    if (index < args.size()) {
      out += fieldText(field, args[index]);
    } else {
      out.append(f.substr(i, close - i + 1));
    }
    i = close;
  }
  return out;
}

}  // namespace

TraceHandle *handle(std::string_view name) {
  static auto *handles = new std::map<std::string, std::unique_ptr<TraceHandle>, std::less<>>;
  auto it = handles->find(name);
  if (it != handles->end()) return it->second.get();
  // The map owns each handle through a unique_ptr and drops none, so the address that adopt()
  // stores stays valid.
  auto *h = handles->emplace(std::string(name), std::make_unique<TraceHandle>(name)).first->second.get();
  Vorn::TraceLevels::adopt(*h);
  return h;
}

TraceHandle *defaultHandle() {
  static TraceHandle *const h = handle("Flitlog");
  return h;
}

std::vector<Line> lines() {
  Ring const &r = ring();
  std::vector<Line> out;
  out.reserve(r.records.size());
  std::size_t const n = r.records.size();
  // With 65,536 records and next at 3, the order is slots 3 to 65,535, then 0 to 2.
  std::size_t const first = n < capacity ? 0 : r.next;
  for (std::size_t k = 0; k < n; ++k) {
    Record const &rec = r.records[(first + k) % n];
    out.push_back(
        Line{rec.time, rec.handle->name(), rec.level,
             rec.style == Style::percent ? percentText(rec.format, rec.args) : braceText(rec.format, rec.args)});
  }
  return out;
}

std::string dump() {
  std::string out;
  for (Line const &l : lines())
    fmt::format_to(std::back_inserter(out), "{:.6f} {}/{} {}\n", l.time, l.handle, l.level, l.text);
  return out;
}

std::size_t size() { return ring().records.size(); }

void clear() {
  Ring &r = ring();
  r.records.clear();
  r.next = 0;
}

namespace detail {

// Fill the returned vector before the next append() or clear(): growth can move the records, and
// clear() destroys them.
std::vector<Arg> &append(TraceHandle const &h, int level, Style style, std::string_view format) {
  Ring &r = ring();
  Zel::Seconds const now = Zel::System::currentTime();
  auto const lvl = static_cast<std::uint8_t>(level);
  if (r.records.size() < capacity) {
    r.records.push_back(Record{now, &h, format, lvl, style, {}});
    // Push number 65,536 makes this 0, the oldest slot, where overwriting then starts.
    r.next = r.records.size() % capacity;
    return r.records.back().args;
  }
  Record &rec = r.records[r.next];
  r.next = (r.next + 1) % capacity;
  rec.time = now;
  rec.handle = &h;
  rec.format = format;
  rec.level = lvl;
  rec.style = style;
  // Leftover arguments would otherwise take the first placeholders of the new record.
  rec.args.clear();
  return rec.args;
}

}  // namespace detail
}  // namespace Flitlog
