#pragma once
// Method calls on the D-Bus system bus, with the answers as plain values.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct DBusConnection;

namespace tolka::desktop {

// Any D-Bus value: texts, object paths and signatures as text, every integer as a number,
// arrays and structures as lists, dictionaries by their keys' text, variants as what they hold.
struct BusValue {
  using List = std::vector<BusValue>;
  using Dictionary = std::map<std::string, BusValue, std::less<>>;
  std::variant<std::monostate, std::string, std::int64_t, bool, double, List, Dictionary> value;

  const std::string& text() const;
  std::int64_t number() const;
  const List& list() const;
  // The member of a dictionary, or an empty value.
  const BusValue& operator[](std::string_view key) const;
};

class SystemBus {
 public:
  // A private connection to the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set); none when there is
  // no bus to connect to.
  static std::unique_ptr<SystemBus> connect(std::chrono::milliseconds callTimeout = std::chrono::seconds(2));
  ~SystemBus();
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;

  // Calls a method with text arguments and returns its answers; none when the service is not on
  // the bus, answers with an error or does not answer in time. Services are never started by it.
  std::optional<BusValue::List> call(const std::string& service, const std::string& object, const std::string& interface,
                                     const std::string& method, const std::vector<std::string>& arguments = {});
  // A property through org.freedesktop.DBus.Properties.
  std::optional<BusValue> property(const std::string& service, const std::string& object, const std::string& interface,
                                   const std::string& name);

 private:
  SystemBus(DBusConnection* connection, std::chrono::milliseconds callTimeout);

  DBusConnection* connection_;
  std::chrono::milliseconds callTimeout_;
};

}  // namespace tolka::desktop
