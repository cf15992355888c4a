#include "page_sound_source.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <memory>
#include <string>

namespace platform {
namespace {

// Set once, when the element is registered.
std::string& registered_scheme() {
  static std::string scheme;
  return scheme;
}

SoundLookup& registered_lookup() {
  static SoundLookup lookup;
  return lookup;
}

SoundPartDone& registered_part_done() {
  static SoundPartDone part_done;
  return part_done;
}

struct HandedPart {
  const std::uint8_t* data;
  std::size_t size;
};

void part_done(gpointer data) {
  std::unique_ptr<HandedPart> part(static_cast<HandedPart*>(data));
  registered_part_done()(std::span(part->data, part->size));
}

struct PageSoundSource {
  GstBaseSrc parent;
  gchar* uri;
  // The sound being played, found when the element starts.
  const std::uint8_t* data;
  std::size_t size;
};

struct PageSoundSourceClass {
  GstBaseSrcClass parent_class;
};

GType page_sound_source_get_type();
void uri_handler_init(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(PageSoundSource, page_sound_source, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, uri_handler_init))

PageSoundSource* as_source(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, page_sound_source_get_type(), PageSoundSource);
}

GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

void finalize(GObject* object) {
  g_free(as_source(object)->uri);
  G_OBJECT_CLASS(page_sound_source_parent_class)->finalize(object);
}

gboolean start(GstBaseSrc* base) {
  PageSoundSource* self = as_source(base);
  const auto bytes = self->uri ? registered_lookup()(self->uri) : std::nullopt;
  if (!bytes) {
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("No sound at \"%s\".", self->uri), (nullptr));
    return FALSE;
  }
  self->data = bytes->data();
  self->size = bytes->size();
  return TRUE;
}

gboolean stop(GstBaseSrc* base) {
  PageSoundSource* self = as_source(base);
  self->data = nullptr;
  self->size = 0;
  return TRUE;
}

gboolean get_size(GstBaseSrc* base, guint64* size) {
  *size = as_source(base)->size;
  return TRUE;
}

gboolean is_seekable(GstBaseSrc*) { return TRUE; }

// Hands out views of the sound itself, each told done when the player lets go
// of it; a buffer the caller brings is filled.
GstFlowReturn create(GstBaseSrc* base, guint64 offset, guint length, GstBuffer** buffer) {
  PageSoundSource* self = as_source(base);
  if (offset >= self->size) return GST_FLOW_EOS;
  const gsize count = MIN(static_cast<guint64>(length), self->size - offset);
  const std::uint8_t* part = self->data + offset;
  if (*buffer) {
    gst_buffer_fill(*buffer, 0, part, count);
    gst_buffer_set_size(*buffer, static_cast<gssize>(count));
  } else {
    *buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<std::uint8_t*>(part),
                                          count, 0, count, new HandedPart{part, count}, part_done);
  }
  GST_BUFFER_OFFSET(*buffer) = offset;
  GST_BUFFER_OFFSET_END(*buffer) = offset + count;
  return GST_FLOW_OK;
}

void page_sound_source_class_init(PageSoundSourceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(element, "Page sound source", "Source/File",
                                        "Reads a sound of the page from the program's image",
                                        "Aster - Halvex Technology Incorporation");
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = start;
  base->stop = stop;
  base->get_size = get_size;
  base->is_seekable = is_seekable;
  base->create = create;
}

void page_sound_source_init(PageSoundSource* self) {
  self->uri = nullptr;
  self->data = nullptr;
  self->size = 0;
}

GstURIType uri_type(GType) { return GST_URI_SRC; }

const gchar* const* protocols(GType) {
  static const gchar* names[] = {registered_scheme().c_str(), nullptr};
  return names;
}

gchar* get_uri(GstURIHandler* handler) { return g_strdup(as_source(handler)->uri); }

gboolean set_uri(GstURIHandler* handler, const gchar* uri, GError** error) {
  if (GST_STATE(handler) != GST_STATE_NULL && GST_STATE(handler) != GST_STATE_READY) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE,
                "The address cannot change while the sound plays.");
    return FALSE;
  }
  PageSoundSource* self = as_source(handler);
  g_free(self->uri);
  self->uri = g_strdup(uri);
  return TRUE;
}

void uri_handler_init(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = uri_type;
  handler->get_protocols = protocols;
  handler->get_uri = get_uri;
  handler->set_uri = set_uri;
}

}  // namespace

bool register_page_sound_source(std::string_view scheme, SoundLookup lookup,
                                SoundPartDone part_done) {
  if (!registered_scheme().empty()) return registered_scheme() == scheme;
  registered_scheme() = scheme;
  registered_lookup() = std::move(lookup);
  registered_part_done() = std::move(part_done);
  return gst_element_register(nullptr, "talvopagesrc", GST_RANK_PRIMARY,
                              page_sound_source_get_type());
}

}  // namespace platform
