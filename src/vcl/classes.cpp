/*
 * Resolves the names in a form definition to fields and handlers, and unpacks property values by
 * kind. An override of SetProperty handles the names it knows, with FindMethod for events and the
 * value helpers for the rest, and passes other names down to TComponent, which raises.
 */
#include "vcl/classes.h"

#include "vcl/sysutils.h"

namespace vcl {

// A child without a published field is skipped quietly; a component of another type than the
// field's leaves the field null.
void PublishedTable::BindField(const std::string& name, TComponent* c) const {
  auto it = fields_.find(name);
  if (it != fields_.end()) it->second(c);
}

template <class E>
E PublishedTable::FindMethod(const std::string& name) const {
  auto it = methods_.find(name);
  if (it == methods_.end() || !std::holds_alternative<E>(it->second)) {
    throw EReadError("Invalid property value");
  }
  return std::get<E>(it->second);
}

// The template's body is in this file, so an event type that other files look up needs its
// instantiation here to link.
template TNotifyEvent PublishedTable::FindMethod<TNotifyEvent>(const std::string&) const;
template TCloseEvent PublishedTable::FindMethod<TCloseEvent>(const std::string&) const;
template TMouseEvent PublishedTable::FindMethod<TMouseEvent>(const std::string&) const;
template TStartDragEvent PublishedTable::FindMethod<TStartDragEvent>(const std::string&) const;
template TMonitorDpiChangedEvent PublishedTable::FindMethod<TMonitorDpiChangedEvent>(const std::string&) const;

void TComponent::SetProperty(const std::string& name, const PropertyValue&, const PublishedTable&) {
  throw EReadError(Format("Property %s does not exist", {name}));
}

int32_t IntValue(const PropertyValue& v) {
  if (!std::holds_alternative<int64_t>(v)) throw EReadError("Invalid property value");
  return static_cast<int32_t>(std::get<int64_t>(v));
}

const std::string& TextValue(const PropertyValue& v) {
  if (!std::holds_alternative<std::string>(v)) throw EReadError("Invalid property value");
  return std::get<std::string>(v);
}

const std::vector<std::string>& SetValue(const PropertyValue& v) {
  if (!std::holds_alternative<std::vector<std::string>>(v)) throw EReadError("Invalid property value");
  return std::get<std::vector<std::string>>(v);
}

}  // namespace vcl
