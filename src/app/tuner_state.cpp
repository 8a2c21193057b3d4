/*
 * Converts the saved settings between TunerState and the notation's text. Encoding builds an
 * unnamed record of the four fields, each optional one as None or Some, and hands it to the
 * writer. Decoding parses the text, accepts only a record whose name is empty or TunerState, and
 * walks its fields in stored order into a default TunerState, so a field left out keeps its
 * default.
 */
#include "app/tuner_state.h"

#include <utility>

#include "platform/notation/reader.h"
#include "platform/notation/value.h"
#include "platform/notation/writer.h"

namespace varnel::app {

namespace notation = platform::notation;
using notation::Value;
using platform::Error;
using platform::Result;

namespace {

constexpr std::string_view kRecordName = "TunerState";

// Wraps an optional field: None when absent, otherwise Some of what `make` builds from the
// contained value.
template <typename T, typename MakeValue>
Value optional_value(const std::optional<T>& field, MakeValue make) {
  return field ? Value::some(make(*field)) : Value::none();
}

// An optional field: None, or Some(x) with `read` taking x apart. False when
// the value has another form or `read` refuses its content.
template <typename T, typename ReadContent>
bool read_optional(const Value& value, std::optional<T>& out, ReadContent read) {
  if (value.is_none()) {
    out.reset();
    return true;
  }
  const Value* content = value.some_content();
  if (content == nullptr) return false;
  std::optional<T> v = read(*content);
  if (!v) return false;
  out = std::move(v);
  return true;
}

}  // namespace

std::string encode_tuner_state(const TunerState& state) {
  // An empty record name, so the written text has no TunerState prefix; the decoder accepts both
  // forms.
  Value record = Value::record("");
  record.add_field("device_name", optional_value(state.device_name, [](const std::string& s) {
    return Value::string(s);
  }));
  record.add_field("channel_mask", optional_value(state.channel_mask, Value::unsigned_integer));
  record.add_field("reference_frequency", optional_value(state.reference_frequency, Value::float32));
  // Always written as a bare name, since the visualization is not optional and None is one of its
  // variants.
  record.add_field("visualization", Value::name(std::string(tuner::variant_name(state.visualization))));
  return notation::write(record);
}

Result<TunerState> decode_tuner_state(std::string_view text) {
  Result<Value> parsed = notation::read(text);
  if (!parsed) return parsed.error();
  const Value& record = parsed.value();
  if (record.kind() != Value::Kind::Record) return Error("the settings are not a record");
  if (!record.prefix_name().empty() && record.prefix_name() != kRecordName) {
    return Error("the record is named " + record.prefix_name() + ", not TunerState");
  }

  TunerState state;
  // One flag per known field, indexed by the slot each branch sets, to catch a field given twice.
  bool seen[4] = {false, false, false, false};
  const auto& names = record.field_names();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const Value& value = record.items()[i];
    int slot = -1;
    bool good = true;
    if (name == "device_name") {
      slot = 0;
      good = read_optional(value, state.device_name, [](const Value& v) -> std::optional<std::string> {
        if (v.kind() != Value::Kind::String) return std::nullopt;
        return v.text();
      });
    } else if (name == "channel_mask") {
      slot = 1;
      good = read_optional(value, state.channel_mask, [](const Value& v) { return v.as_u64(); });
    } else if (name == "reference_frequency") {
      slot = 2;
      good = read_optional(value, state.reference_frequency, [](const Value& v) { return v.as_f32(); });
    } else if (name == "visualization") {
      slot = 3;
      std::optional<Visualization> v;
      // A value other than a bare name, or a name that maps to no variant, leaves `v` empty and
      // fails the field.
      if (value.kind() == Value::Kind::Name) v = tuner::visualization_from_variant_name(value.text());
      good = v.has_value();
      if (good) state.visualization = *v;
    } else {
      continue;  // another program's or a later version's field: skipped
    }
    // The duplicate check comes before the validity check, so a repeated field is reported as a
    // duplicate even when its second value is malformed. Any failing field ends the reading at
    // once and discards the partly filled state.
    if (seen[slot]) return Error("duplicate field " + name);
    seen[slot] = true;
    if (!good) return Error("invalid value for field " + name);
  }
  return state;
}

}  // namespace varnel::app
