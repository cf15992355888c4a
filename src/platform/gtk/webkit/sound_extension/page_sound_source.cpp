#include "page_sound_source.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <memory>
#include <string>
#include <utility>

namespace platform {
namespace {

// Set once, when the element is registered, and never destroyed: a
// streaming thread of the player may still call them while the process
// exits.
std::string& registered_scheme() {
  static auto* scheme = new std::string;
  return *scheme;
}

SoundLookup& registered_lookup() {
  static auto* lookup = new SoundLookup;
  return *lookup;
}

SoundPartDone& registered_part_done() {
  static auto* part_done = new SoundPartDone;
  return *part_done;
}

struct HandedPart {
  const std::uint8_t* data;
  std::size_t size;
};

void part_done(gpointer data) {
  std::unique_ptr<HandedPart> part(static_cast<HandedPart*>(data));
  registered_part_done()(std::span(part->data, part->size));
}

struct TalvoPageSoundSource {
  GstBaseSrc parent;
  gchar* uri;  // under the object's lock
  // The sound being played, found when the element starts.
  const std::uint8_t* data;
  std::size_t size;
};

struct TalvoPageSoundSourceClass {
  GstBaseSrcClass parent_class;
};

GType talvo_page_sound_source_get_type();
void uri_handler_init(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(TalvoPageSoundSource, talvo_page_sound_source, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, uri_handler_init))

TalvoPageSoundSource* as_source(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, talvo_page_sound_source_get_type(),
                                    TalvoPageSoundSource);
}

gchar* copy_uri(TalvoPageSoundSource* self) {
  GST_OBJECT_LOCK(self);
  gchar* uri = g_strdup(self->uri);
  GST_OBJECT_UNLOCK(self);
  return uri;
}

GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

void finalize(GObject* object) {
  g_free(as_source(object)->uri);
  G_OBJECT_CLASS(talvo_page_sound_source_parent_class)->finalize(object);
}

gboolean start(GstBaseSrc* base) {
  TalvoPageSoundSource* self = as_source(base);
  gchar* uri = copy_uri(self);
  const auto bytes = uri ? registered_lookup()(uri) : std::nullopt;
  if (!bytes) {
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("No sound at \"%s\".", uri), (nullptr));
    g_free(uri);
    return FALSE;
  }
  g_free(uri);
  self->data = bytes->data();
  self->size = bytes->size();
  return TRUE;
}

gboolean stop(GstBaseSrc* base) {
  TalvoPageSoundSource* self = as_source(base);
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
  TalvoPageSoundSource* self = as_source(base);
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

void talvo_page_sound_source_class_init(TalvoPageSoundSourceClass* klass) {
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

// Parts as the player reads on (it may still ask for any range): only the
// pages wholly inside a part go back when it is done, and a sound rarely
// starts on a page bound, so a part of one page would give back none.
constexpr guint kPartBytes = 64 * 1024;

void talvo_page_sound_source_init(TalvoPageSoundSource* self) {
  gst_base_src_set_blocksize(GST_BASE_SRC(self), kPartBytes);
  self->uri = nullptr;
  self->data = nullptr;
  self->size = 0;
}

GstURIType uri_type(GType) { return GST_URI_SRC; }

const gchar* const* protocols(GType) {
  static const gchar* names[] = {registered_scheme().c_str(), nullptr};
  return names;
}

gchar* get_uri(GstURIHandler* handler) { return copy_uri(as_source(handler)); }

gboolean set_uri(GstURIHandler* handler, const gchar* uri, GError** error) {
  if (GST_STATE(handler) != GST_STATE_NULL && GST_STATE(handler) != GST_STATE_READY) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE,
                "The address cannot change while the sound plays.");
    return FALSE;
  }
  TalvoPageSoundSource* self = as_source(handler);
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
                              talvo_page_sound_source_get_type());
}

}  // namespace platform
