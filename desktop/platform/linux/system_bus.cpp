/*
 * Makes blocking method calls on the system bus through libdbus and copies each reply into
 * BusValue trees. A SystemBus comes from connect and owns its connection until it is destroyed.
 * call sends the text arguments and reads the answers with readValue, which goes back and forth
 * with readContainer for nested values; property is built on call. Failures come back as empty
 * results, and the BusValue accessors likewise give empty values for a wrong type or missing key,
 * so callers can chain lookups.
 */
#include "desktop/platform/linux/system_bus.h"

#include "core/log.h"
#include "core/system.h"

#include <dbus/dbus.h>

namespace tolka::desktop {

namespace {

// operator[] returns a reference to this for a missing key, so it has to outlive every lookup.
const BusValue emptyValue;

BusValue readValue(DBusMessageIter& it);

// Reads the container at the iterator without moving past it. A variant gives the value it holds,
// at any depth, so callers never see the wrapper.
BusValue readContainer(DBusMessageIter& it) {
  DBusMessageIter inner;
  dbus_message_iter_recurse(&it, &inner);
  if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) return readValue(inner);
  // The element type comes from the signature, so an empty dictionary still becomes a Dictionary
  // and not an empty List.
  if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY && dbus_message_iter_get_element_type(&it) == DBUS_TYPE_DICT_ENTRY) {
    BusValue::Dictionary dictionary;
    for (; dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&inner)) {
      DBusMessageIter entry;
      dbus_message_iter_recurse(&inner, &entry);
      BusValue key = readValue(entry);
      dbus_message_iter_next(&entry);
      // An entry whose key is not text, such as an integer, is dropped. If a key comes twice, the
      // later value wins.
      if (const auto* text = std::get_if<std::string>(&key.value)) dictionary[*text] = readValue(entry);
    }
    return {std::move(dictionary)};
  }
  BusValue::List list;
  for (; dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID; dbus_message_iter_next(&inner)) {
    list.push_back(readValue(inner));
  }
  return {std::move(list)};
}

// Leaves the iterator where it is; the caller's loop steps on to the next value.
BusValue readValue(DBusMessageIter& it) {
  const int type = dbus_message_iter_get_arg_type(&it);
  if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH || type == DBUS_TYPE_SIGNATURE) {
    const char* text = nullptr;
    dbus_message_iter_get_basic(&it, &text);
    // libdbus only lends the pointer, which belongs to the message. The copy stays valid after the
    // reply is released.
    return {std::string(text ? text : "")};
  }
  if (dbus_type_is_container(type)) return readContainer(it);
  // Reading a file descriptor would hand over a duplicate that has to be closed, so it is left
  // unread and gives an empty value.
  if (!dbus_type_is_basic(type) || type == DBUS_TYPE_UNIX_FD) return {};
  DBusBasicValue basic{};
  dbus_message_iter_get_basic(&it, &basic);
  switch (type) {
    case DBUS_TYPE_BOOLEAN: return {basic.bool_val != 0};
    case DBUS_TYPE_BYTE: return {std::int64_t(basic.byt)};
    case DBUS_TYPE_INT16: return {std::int64_t(basic.i16)};
    case DBUS_TYPE_UINT16: return {std::int64_t(basic.u16)};
    case DBUS_TYPE_INT32: return {std::int64_t(basic.i32)};
    case DBUS_TYPE_UINT32: return {std::int64_t(basic.u32)};
    case DBUS_TYPE_INT64: return {std::int64_t(basic.i64)};
    case DBUS_TYPE_UINT64: return {std::int64_t(basic.u64)};
    case DBUS_TYPE_DOUBLE: return {basic.dbl};
    default: return {};
  }
}

}  // namespace

// Does not convert: a number or boolean reads as empty text. The reference points into this value,
// or to a static string when there is no text.
const std::string& BusValue::text() const {
  static const std::string none;
  const auto* text = std::get_if<std::string>(&value);
  return text ? *text : none;
}

// Zero also stands for "not an integer", booleans included, so a true value reads as 0 here.
std::int64_t BusValue::number() const {
  const auto* number = std::get_if<std::int64_t>(&value);
  return number ? *number : 0;
}

const BusValue::List& BusValue::list() const {
  static const List none;
  const auto* list = std::get_if<List>(&value);
  return list ? *list : none;
}

// Works on a value that is no dictionary too, so a chain such as a["x"]["y"] ends in an empty
// value when any step is missing.
const BusValue& BusValue::operator[](std::string_view key) const {
  const auto* dictionary = std::get_if<Dictionary>(&value);
  if (!dictionary) return emptyValue;
  const auto it = dictionary->find(key);
  return it == dictionary->end() ? emptyValue : it->second;
}

SystemBus::SystemBus(DBusConnection* connection, std::chrono::milliseconds callTimeout)
    : connection_(connection), callTimeout_(callTimeout) {}

std::unique_ptr<SystemBus> SystemBus::connect(std::chrono::milliseconds callTimeout) {
  // The address is read at every connection; libdbus would read it once per process.
  const std::string address =
      core::environment("DBUS_SYSTEM_BUS_ADDRESS").value_or("unix:path=/run/dbus/system_bus_socket");
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
  // Opening only makes the transport; the bus accepts method calls after registration. A private
  // connection must be closed before its last reference is dropped, here as in the destructor.
  if (bus && !dbus_bus_register(bus, &error)) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    bus = nullptr;
  }
  if (!bus) {
    core::logger(core::LogArea::network).debug("no system bus: {}", error.message ? error.message : "");
    dbus_error_free(&error);
    return nullptr;
  }
  // A private connection is ours to close; the process goes on when the bus goes away.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  return std::unique_ptr<SystemBus>(new SystemBus(bus, callTimeout));
}

SystemBus::~SystemBus() {
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

// Blocks the calling thread until the reply or the timeout, for each call anew. A reply without
// values gives an empty list, which differs from the nullopt of a failed call, so callers check
// for both.
std::optional<BusValue::List> SystemBus::call(const std::string& service, const std::string& object,
                                              const std::string& interface, const std::string& method,
                                              const std::vector<std::string>& arguments) {
  DBusMessage* message = dbus_message_new_method_call(service.c_str(), object.c_str(), interface.c_str(), method.c_str());
  if (!message) return std::nullopt;
  // Asking must not start a service that the system keeps stopped.
  dbus_message_set_auto_start(message, FALSE);
  DBusMessageIter in;
  dbus_message_iter_init_append(message, &in);
  for (const std::string& argument : arguments) {
    const char* text = argument.c_str();
    // Takes the address of the pointer, not the pointer itself, and copies the text into the
    // message.
    dbus_message_iter_append_basic(&in, DBUS_TYPE_STRING, &text);
  }
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, message,
                                                                 static_cast<int>(callTimeout_.count()), &error);
  // Sending does not take over our reference, so it is released here for success and failure
  // alike.
  dbus_message_unref(message);
  if (!reply) {
    core::logger(core::LogArea::network).debug("{} {}.{}: {}", service, interface, method, error.message ? error.message : "");
    dbus_error_free(&error);
    return std::nullopt;
  }
  BusValue::List answers;
  DBusMessageIter out;
  if (dbus_message_iter_init(reply, &out)) {
    for (; dbus_message_iter_get_arg_type(&out) != DBUS_TYPE_INVALID; dbus_message_iter_next(&out)) {
      answers.push_back(readValue(out));
    }
  }
  dbus_message_unref(reply);
  return answers;
}

// Get answers with a single variant, which readValue has already unwrapped: a uint32 property of 2
// arrives as the number 2.
std::optional<BusValue> SystemBus::property(const std::string& service, const std::string& object,
                                            const std::string& interface, const std::string& name) {
  auto answers = call(service, object, "org.freedesktop.DBus.Properties", "Get", {interface, name});
  if (!answers || answers->empty()) return std::nullopt;
  return std::move(answers->front());
}

}  // namespace tolka::desktop
