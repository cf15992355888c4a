#include "sni_tray.h"

#include "sni_format.h"

namespace platform {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr gint32 kRootId = 0;
constexpr guint32 kLayoutRevision = 1;

constexpr const char* kInterfacesXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

GDBusNodeInfo* interfaces() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfacesXml, nullptr);
  return info;
}

GVariant* pixmaps(const RgbaImage& image) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (!image.rgba.empty()) {
    std::vector<std::uint8_t> argb = argb32_network_order(image);
    g_variant_builder_add(
        &builder, "(ii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_builder_end(&builder);
}

GVariant* no_pixmaps() { return pixmaps(RgbaImage{}); }

// Menu entries are numbered from 1 in display order; 0 is the root.
const MenuItem* item_at(const Menu& menu, gint32 id) {
  if (id < 1 || static_cast<std::size_t>(id) > menu.items.size()) return nullptr;
  return &menu.items[static_cast<std::size_t>(id) - 1];
}

bool wanted(GVariant* names, const char* name) {
  if (g_variant_n_children(names) == 0) return true;
  GVariantIter iter;
  const char* each = nullptr;
  g_variant_iter_init(&iter, names);
  while (g_variant_iter_next(&iter, "&s", &each)) {
    if (g_str_equal(each, name)) return true;
  }
  return false;
}

// The properties of entry `id` (an item or the root), limited to `names` unless empty.
GVariant* entry_properties(const Menu& menu, gint32 id, GVariant* names) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&props, "{sv}", name, value);
    } else {
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (id == kRootId) {
    add("children-display", g_variant_new_string("submenu"));
  } else if (const MenuItem* item = item_at(menu, id)) {
    add("label", g_variant_new_string(menu_label(item->text).c_str()));
    add("enabled", g_variant_new_boolean(item->enabled));
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

GVariant* layout(const Menu& menu, gint32 id, gint32 depth, GVariant* names) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == kRootId && depth != 0) {
    for (std::size_t i = 1; i <= menu.items.size(); ++i) {
      g_variant_builder_add(&children, "v", layout(menu, static_cast<gint32>(i), depth - 1, names));
    }
  }
  return g_variant_new("(i@a{sv}@av)", id, entry_properties(menu, id, names),
                       g_variant_builder_end(&children));
}

bool known_entry(const Menu& menu, gint32 id) { return id == kRootId || item_at(menu, id); }

void return_unknown_entry(GDBusMethodInvocation* invocation, gint32 id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu entry has the id %d", id);
}

// The reply of a call made for the icon, or nullptr with `cancelled` set
// when the icon is gone.
GVariant* finish_call(GObject* bus, GAsyncResult* result, bool& cancelled) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  return reply;
}

}  // namespace

Result<std::unique_ptr<SniTrayIcon>> SniTrayIcon::create(GDBusConnection* bus,
                                                         const TrayIconSpec& spec, std::string id,
                                                         Callbacks callbacks) {
  std::unique_ptr<SniTrayIcon> icon(
      new SniTrayIcon(bus, spec, std::move(id), std::move(callbacks)));
  if (auto published = icon->publish(); !published) return Error{published.error()};
  return icon;
}

SniTrayIcon::SniTrayIcon(GDBusConnection* bus, const TrayIconSpec& spec, std::string id,
                         Callbacks callbacks)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      id_(std::move(id)),
      bus_name_("org.kde.StatusNotifierItem-" + id_),
      spec_(spec),
      callbacks_(std::move(callbacks)),
      cancellable_(g_cancellable_new()) {
  // A host registering with the watcher, or going (which only some watchers tell).
  watcher_signals_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_watcher_signal, this, nullptr);
}

SniTrayIcon::~SniTrayIcon() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_dbus_connection_signal_unsubscribe(bus_, watcher_signals_);
  if (item_registration_) g_dbus_connection_unregister_object(bus_, item_registration_);
  if (menu_registration_) g_dbus_connection_unregister_object(bus_, menu_registration_);
  if (name_owned_) {
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ReleaseName",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr, nullptr);
  }
  g_object_unref(bus_);
}

Result<Done> SniTrayIcon::publish() {
  GDBusNodeInfo* info = interfaces();
  static const GDBusInterfaceVTable item_vtable{on_item_call, get_item_property, nullptr, {}};
  static const GDBusInterfaceVTable menu_vtable{on_menu_call, get_menu_property, nullptr, {}};
  GError* error = nullptr;
  item_registration_ = g_dbus_connection_register_object(
      bus_, kItemPath, g_dbus_node_info_lookup_interface(info, kItemInterface), &item_vtable, this,
      nullptr, &error);
  if (item_registration_) {
    menu_registration_ = g_dbus_connection_register_object(
        bus_, kMenuPath, g_dbus_node_info_lookup_interface(info, kMenuInterface), &menu_vtable,
        this, nullptr, &error);
  }
  if (!error) {
    // Flag 4: do not queue; the name is ours alone or the call fails.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", bus_name_.c_str(), 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply) {
      guint32 outcome = 0;
      g_variant_get(reply, "(u)", &outcome);
      g_variant_unref(reply);
      name_owned_ = outcome == 1;  // primary owner
      if (!name_owned_) return Error{"the bus name " + bus_name_ + " is taken"};
    }
  }
  if (error) {
    std::string message = "cannot publish the tray icon on the session bus: ";
    message += error->message;
    g_error_free(error);
    return Error{message};
  }
  return Done{};
}

void SniTrayIcon::register_with_watcher() {
  registered_ = false;
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, on_registered, this);
}

void SniTrayIcon::on_registered(GObject* bus, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  GVariant* reply = finish_call(bus, result, cancelled);
  if (cancelled) return;
  auto* icon = static_cast<SniTrayIcon*>(self);
  if (!reply) {
    if (icon->callbacks_.standing_changed) icon->callbacks_.standing_changed(Standing::refused);
    return;
  }
  g_variant_unref(reply);
  icon->registered_ = true;
  icon->ask_for_host();
}

void SniTrayIcon::ask_for_host() {
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                         on_host_answer, this);
}

void SniTrayIcon::on_host_answer(GObject* bus, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  GVariant* reply = finish_call(bus, result, cancelled);
  if (cancelled) return;
  // Only a watcher that says so has no host: one that does not answer is
  // taken at its word that it shows the item.
  bool host = true;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) host = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  auto* icon = static_cast<SniTrayIcon*>(self);
  if (icon->callbacks_.standing_changed)
    icon->callbacks_.standing_changed(host ? Standing::shown : Standing::no_host);
}

void SniTrayIcon::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* signal, GVariant*, gpointer self) {
  auto* icon = static_cast<SniTrayIcon*>(self);
  if (icon->registered_ && g_str_has_prefix(signal, "StatusNotifierHost")) icon->ask_for_host();
}

// The host's activation is the left button; each is reported as a press and
// a release, as a pointer click would be.
void SniTrayIcon::report_click(PointerButton button, GVariant* parameters) {
  if (!spec_.on_event) return;
  gint32 x = 0, y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  for (ButtonState state : {ButtonState::down, ButtonState::up}) {
    spec_.on_event({.kind = TrayIconEvent::Kind::click,
                    .button = button,
                    .state = state,
                    .icon_id = id_,
                    .x = x,
                    .y = y});
  }
}

void SniTrayIcon::choose(gint32 entry, const char* event) {
  const MenuItem* item = item_at(spec_.menu, entry);
  if (item && item->enabled && g_str_equal(event, "clicked") && callbacks_.menu_chosen) {
    callbacks_.menu_chosen(item->id);
  }
}

void SniTrayIcon::on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) {
  auto* icon = static_cast<SniTrayIcon*>(self);
  // Answer first: a handler may end the program.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (g_str_equal(method, "Activate")) {
    icon->report_click(PointerButton::left, parameters);
  } else if (g_str_equal(method, "SecondaryActivate")) {
    icon->report_click(PointerButton::middle, parameters);
  } else if (g_str_equal(method, "ContextMenu")) {
    icon->report_click(PointerButton::right, parameters);
    if (icon->callbacks_.context_menu) icon->callbacks_.context_menu();
  }
}

GVariant* SniTrayIcon::get_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* name, GError**, gpointer self) {
  auto* icon = static_cast<SniTrayIcon*>(self);
  const std::string_view property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(icon->id_.c_str());
  if (property == "Title") return g_variant_new_string(icon->spec_.tooltip.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return pixmaps(icon->spec_.image);
  if (property.ends_with("Pixmap")) return no_pixmaps();
  if (property == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), icon->spec_.tooltip.c_str(), "");
  }
  // Without this a host opens the menu on a left click instead of activating.
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  return g_variant_new_string("");  // the icon, overlay and attention names
}

void SniTrayIcon::on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) {
  auto* icon = static_cast<SniTrayIcon*>(self);
  const Menu& menu = icon->spec_.menu;
  const std::string_view call = method;

  if (call == "GetLayout") {
    gint32 parent = 0, depth = 0;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    if (known_entry(menu, parent)) {
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(u@(ia{sv}av))", kLayoutRevision, layout(menu, parent, depth, names)));
    } else {
      return_unknown_entry(invocation, parent);
    }
    g_variant_unref(names);
  } else if (call == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    gint32 id = 0;
    g_variant_iter_init(&iter, ids);
    while (g_variant_iter_next(&iter, "i", &id)) {
      if (known_entry(menu, id)) {
        g_variant_builder_add(&found, "(i@a{sv})", id, entry_properties(menu, id, names));
      }
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&found)));
    g_variant_unref(ids);
    g_variant_unref(names);
  } else if (call == "GetProperty") {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    GVariant* all = g_variant_ref_sink(g_variant_new_strv(nullptr, 0));
    GVariant* props = g_variant_ref_sink(entry_properties(menu, id, all));
    g_variant_unref(all);
    GVariant* value = g_variant_lookup_value(props, name, nullptr);
    g_variant_unref(props);
    if (value) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu entry %d has no property '%s'", id, name);
    }
  } else if (call == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    if (!known_entry(menu, id)) return return_unknown_entry(invocation, id);
    // Answer before acting: acting may end the program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    icon->choose(id, event);
  } else if (call == "EventGroup") {
    GVariant* events = nullptr;
    g_variant_get(parameters, "(@a(isvu))", &events);
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_iter_init(&iter, events);
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (!known_entry(menu, id)) g_variant_builder_add(&unknown, "i", id);
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai)", g_variant_builder_end(&unknown)));
    g_variant_iter_init(&iter, events);
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, nullptr, nullptr)) {
      icon->choose(id, event);
    }
    g_variant_unref(events);
  } else if (call == "AboutToShow") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (call == "AboutToShowGroup") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai)", &ids);
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      if (!known_entry(menu, id)) g_variant_builder_add(&unknown, "i", id);
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_builder_end(&unknown)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

GVariant* SniTrayIcon::get_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* name, GError**, gpointer) {
  const std::string_view property = name;
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace platform
