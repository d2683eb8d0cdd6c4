// Components, events, and form definitions that bind them by name.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vcl {

class TObject {
 public:
  virtual ~TObject() = default;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;  // the platform's shift flags
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
class TDragObject;

using TNotifyEvent = std::function<void(TObject* sender)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& drag_object)>;
using TMonitorDpiChangedEvent = std::function<void(TObject* sender, int old_dpi, int new_dpi)>;

using AnyEvent =
    std::variant<TNotifyEvent, TCloseEvent, TMouseEvent, TStartDragEvent, TMonitorDpiChangedEvent>;

// A property value in a form definition: a number, a text or identifier, or a set.
using PropertyValue = std::variant<int64_t, std::string, std::vector<std::string>>;

struct PropertyDefinition {
  std::string name;
  PropertyValue value;
};

struct ComponentDefinition {
  std::string name;
  std::string class_name;
  std::vector<PropertyDefinition> properties;
  std::vector<ComponentDefinition> children;
};

class TComponent;

// What a form class publishes: its component fields and handler methods by name.
class PublishedTable {
 public:
  template <class T>
  void Field(const std::string& name, T*& slot) {
    fields_[name] = [&slot](TComponent* c) { slot = dynamic_cast<T*>(c); };
  }
  void Method(const std::string& name, AnyEvent handler) { methods_[name] = std::move(handler); }
  // A timer handler that depends only on where the pointer is (see
  // platform::TimerKind): a timer bound to it may rest while the pointer does.
  void PointerPoll(const std::string& name) { pointer_polls_.push_back(name); }
  bool IsPointerPoll(const std::string& name) const {
    for (const std::string& n : pointer_polls_) {
      if (n == name) return true;
    }
    return false;
  }

  void BindField(const std::string& name, TComponent* c) const;
  template <class E>
  E FindMethod(const std::string& name) const;

 private:
  std::map<std::string, std::function<void(TComponent*)>> fields_;
  std::map<std::string, AnyEvent> methods_;
  std::vector<std::string> pointer_polls_;
};

class TComponent : public TObject {
 public:
  std::string Name;
  // Applies one property of a definition; unknown names and values raise.
  virtual void SetProperty(const std::string& name, const PropertyValue& value,
                           const PublishedTable& methods);
};

// Helpers for SetProperty implementations; they raise on a value of the wrong kind.
int32_t IntValue(const PropertyValue& v);
const std::string& TextValue(const PropertyValue& v);
const std::vector<std::string>& SetValue(const PropertyValue& v);

}  // namespace vcl
