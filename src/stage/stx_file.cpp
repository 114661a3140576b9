/*
 * Reads and writes character picture archives and composes stand pictures from them. Open reads
 * the "info" member and settles the stand rectangle from StxInfo/rect or a non-empty
 * LayerInfo/%%set/0 rect, so it must succeed before LoadBg, GetLayerOption or GetData find
 * anything. GetData maps a face to its base, takes the cloth's body layer and the face layers, and
 * loads each through LoadBg from the same archive. It then draws the single face into the body, or
 * puts the body under each of several frames. ReadStxRect is the check each rectangle read here
 * passes before it places or sizes a picture.
 */
#include "stage/stx_file.h"

#include <cstdio>
#include <string>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "presentation/image/bg_mng.h"
#include "storage/stream_mng.h"

namespace {

// The character-picture code's trace: its texts matter only to someone stepping through.
void StxTrace(const char* /*format*/, ...) {}

// held takes its own reference to raw, and Release drops the one handed over by the out-parameter
// call that produced raw. held is then the only owner, and a null raw gives an empty ref_ptr.
template <class T>
ref_ptr<T> Adopt(T* raw) {
  ref_ptr<T> held(raw);
  if (raw) raw->Release();
  return held;
}

// Gives null both for no item and for an item of another type, so callers treat a mistyped entry
// like a missing one.
IGCDBDataStringArray* FindStrings(IGCDBNode* node, const std::string& path) {
  IGCDBData* item = node->FindData(path.c_str());
  return item && item->GetType() == CDB_TYPE_STRING_ARRAY ? static_cast<IGCDBDataStringArray*>(item) : nullptr;
}

// Builds path pieces such as "/%d" with 3 giving "/3"; 64 bytes hold any 32-bit integer in the
// short formats used here.
std::string Format(const char* format, std::int32_t a) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<int>(a));
  return text;
}

}  // namespace

// The archive is created on out before anything is added. info is written first as "info", then
// the members in order. Any failure returns at once, before EndCreate.
HRESULT WriteStxFile(IGStream* out, IGCDBNode* info, const std::vector<StxMember>& members) {
  if (!out || !info) return E_FAIL;
  ref_ptr<IGArchive> archive;
  HRESULT hr = CreateByClassId(CLSID_VeskArchive2, archive);
  if (hr < 0) return hr;
  if ((hr = archive->Create(out)) < 0) return hr;
  IGBuffer* raw = nullptr;
  // A SaveToBuffer result of 0, or no buffer, counts as failure.
  if (info->SaveToBuffer(&raw) == 0 || !raw) return E_FAIL;
  ref_ptr<IGBuffer> block = Adopt(raw);
  if ((hr = archive->AddData("info", block->GetData(), block->GetSize())) < 0) return hr;
  for (const StxMember& m : members)
    if ((hr = archive->AddData(m.name.c_str(), m.bytes.data(), static_cast<std::uint32_t>(m.bytes.size()))) < 0)
      return hr;
  return archive->EndCreate();
}

StxRectRead ReadStxRect(IGCDBData* item, BgRect* out) {
  // An item of any other type counts as absent, not damaged, so out keeps the caller's value.
  if (!item || item->GetType() != CDB_TYPE_LONG_ARRAY) return StxRectRead::ABSENT;
  auto* values = static_cast<IGCDBDataLongArray*>(item);
  std::int32_t v[4] = {0, 0, 0, 0};
  // Reading past the end would grow the item; only the values present are read.
  for (std::int32_t i = 0; i < 4 && i < values->GetCount(); ++i) {
    // Fewer than four values leave the rest at 0: [10, 20] reads as {10, 20, 0, 0}, and an empty
    // array reads as all zeros with READ.
    v[i] = values->Get(i);
    // The bounds are inclusive: exactly ±2^20 passes and one beyond is DAMAGED. The first such
    // value stops reading with out untouched.
    if (v[i] > VeskStxFile::kMaxCoordinate || v[i] < -VeskStxFile::kMaxCoordinate) return StxRectRead::DAMAGED;
  }
  *out = BgRect{v[0], v[1], v[2], v[3]};
  return StxRectRead::READ;
}

HRESULT VeskStxFile::Load(const char* name) {
  // name_ is kept even when opening fails. An empty name makes LoadBg load layers without the
  // cache.
  name_ = name ? name : "";
  IGStreamMng* streams = GetStreamMng();
  IGStream* raw = nullptr;
  if (!streams || !name || streams->Open(name, &raw) != S_OK || !raw) return E_FAIL;
  ref_ptr<IGStream> stream = Adopt(raw);
  return Open(stream.get());
}

HRESULT VeskStxFile::Open(IGStream* stream) {
  // Failures of the archive, of the "info" member or of loading the tree return without a message;
  // only the tree's content below can show the box.
  HRESULT hr = CreateByClassId(CLSID_VeskArchive2, archive_);
  if (hr < 0) return hr;
  info_ = CreateCDBNode();
  if (!info_) return E_FAIL;
  if (!stream) return E_FAIL;
  hr = archive_->Open(stream);
  if (hr < 0) return hr;
  IGStream* raw = nullptr;
  hr = archive_->OpenMember("info", &raw);
  if (hr < 0) return hr;
  ref_ptr<IGStream> member = Adopt(raw);
  if (info_->Load(member.get()) == 0) return E_FAIL;

  IGCDBNode* stx = info_->FindNode("StxInfo");
  BgRect rect{0, 0, 0, 0};
  // A tree without "StxInfo" counts as damaged. An absent StxInfo/rect leaves rect at zeros, which
  // a set rect may still replace.
  StxRectRead read = stx ? ReadStxRect(stx->FindData("rect"), &rect) : StxRectRead::DAMAGED;
  BgRect set{0, 0, 0, 0};
  // The set rect is read only when the stand rect is not damaged, and a damaged set rect damages
  // the whole file. A set rect of {0,0,0,600} has left equal to right, so {100,50,140,110} stays;
  // {10,20,30,40} replaces it.
  if (read != StxRectRead::DAMAGED)
    if (IGCDBNode* whole = info_->FindNode("LayerInfo/%%set/0")) {
      const StxRectRead s = ReadStxRect(whole->FindData("rect"), &set);
      if (s == StxRectRead::DAMAGED) read = s;
      else if (s == StxRectRead::READ && set.left != set.right && set.top != set.bottom) rect = set;
    }
  if (read == StxRectRead::DAMAGED) {
    g_WarningBox.Printf("%s", SJ("stxファイルが異常です"));
    return E_FAIL;
  }
  rect_ = rect;
  return S_OK;
}

HRESULT VeskStxFile::LoadBg(const char* layer, std::int32_t index, ref_ptr<IGBg>* picture, BgRect* rect) {
  StxTrace("::LoadBg:%s", layer);
  // A missing tree or layer name, or no node at LayerInfo/<layer>/<index>, is not an error: S_OK
  // with both outs untouched.
  if (!info_ || !layer) return S_OK;
  IGCDBNode* node = info_->FindNode(("LayerInfo/" + std::string(layer) + Format("/%d", index)).c_str());
  if (!node) return S_OK;
  BgRect where{0, 0, 0, 0};
  const StxRectRead read = ReadStxRect(node->FindData("rect"), &where);
  // A damaged rectangle fails before any member is opened.
  if (read == StxRectRead::DAMAGED) return E_FAIL;
  IGCDBData* file = node->FindData("filename");
  ref_ptr<IGBg> loaded;
  // Without a string "filename" there is no picture to load, but a READ rectangle is still
  // delivered below.
  if (file && file->GetType() == CDB_TYPE_STRING) {
    const char* member = static_cast<IGCDBDataString*>(file)->Get();
    IGStream* raw = nullptr;
    if (!archive_ || archive_->OpenMember(member, &raw) < 0 || !raw) {
      StxTrace("VeskStxSprite::LoadBg file not found %s", member);
      return E_FAIL;
    }
    ref_ptr<IGStream> stream = Adopt(raw);
    IGBgMng* images = VeskIfSingleton<IGBgMng>::Get(SID_BgMng, CLSID_VeskBgMng);
    if (!images) return E_FAIL;
    IGBg* out = nullptr;
    // The cache name carries the file's name: two files with a layer of the same name share
    // nothing.
    const HRESULT hr = name_.empty() ? images->LoadFromStream(stream.get(), &out)
                                     : images->LoadCached(stream.get(), &out,
                                                          ("[" + name_ + ":" + layer + "]").c_str(), 5);
    if (hr < 0 || !out) return E_FAIL;
    loaded = Adopt(out);
  }
  // Outs are written only on success; an ABSENT rectangle leaves *rect as it was.
  if (loaded) *picture = loaded;
  if (read == StxRectRead::READ) *rect = where;
  return S_OK;
}

std::string VeskStxFile::GetLayerOption(const char* layer) {
  if (!info_ || !layer) return {};
  IGCDBData* item = info_->FindData(("LayerInfo/" + std::string(layer) + "/0/option").c_str());
  if (!item || item->GetType() != CDB_TYPE_STRING) return {};
  return static_cast<IGCDBDataString*>(item)->Get();
}

HRESULT VeskStxFile::GetData(const char* cloth, std::int32_t face, StxPicture* out) {
  if (!info_ || !out) return E_FAIL;
  StxPicture result;
  result.fileRect = rect_;

  // The face number selects a base: StxInfo/face/2 holding 0 leads to "StxInfo/base/0".
  IGCDBData* baseItem = info_->FindData(Format("StxInfo/face/%d", face).c_str());
  if (!baseItem) {
    StxTrace("VeskStxSprite::GetData FACE not found");
    return E_FAIL;
  }
  if (baseItem->GetType() != CDB_TYPE_LONG) {
    StxTrace("VeskStxSprite::GetData cdb error");
    return E_FAIL;
  }
  const std::string base = Format("StxInfo/base/%d", static_cast<IGCDBDataLong*>(baseItem)->Get());

  IGCDBDataStringArray* body = FindStrings(info_.get(), base + "/cloth/" + (cloth ? cloth : ""));
  if (!body) {
    StxTrace("VeskStxSprite::GetData cloth not found");
    return E_FAIL;
  }
  // An empty cloth list gives an empty layer name. That finds no layer and so no picture, and the
  // check below fails.
  const std::string bodyLayer = body->GetCount() > 0 ? body->Get(0) : "";
  if (LoadBg(bodyLayer.c_str(), 0, &result.picture, &result.bodyRect) < 0) {
    StxTrace("VeskStxFile::GetData 画像レイヤの読み出しエラー(1)(%s)", bodyLayer.c_str());
    return E_FAIL;
  }
  // A body layer without a picture would leave nothing to compose onto.
  if (!result.picture || !result.picture->GetPixels()) return E_FAIL;

  IGCDBDataStringArray* faces = FindStrings(info_.get(), base + Format("/face/%d", face));
  if (!faces) {
    StxTrace("VeskStxSprite::STX_SetStand face not found");
    return E_FAIL;
  }
  // The option comes from the first face layer only; "eye" there marks the frames as a blinking
  // face.
  if (faces->GetCount() > 0) result.option = GetLayerOption(faces->Get(0));
  for (std::int32_t i = 0; i < faces->GetCount(); ++i) {
    const std::string name = faces->Get(i);
    LayerImage frame;
    if (LoadBg(name.c_str(), 0, &frame.picture, &frame.rect) < 0) {
      StxTrace("VeskStxFile::GetData 画像レイヤの読み出しエラー(2)(%s)", name.c_str());
      return E_FAIL;
    }
    // A frame without a picture has nothing to show.
    if (frame.picture && frame.picture->GetPixels()) result.faceFrames.push_back(frame);
  }

  const BgRect& b = result.bodyRect;
  // One frame is drawn into a copy of the body at its offset from the body's rectangle. A body at
  // 100, 50 and a face at 115, 60 draw at 15, 10. The frame list is then emptied, leaving a single
  // picture.
  if (result.faceFrames.size() == 1) {
    LayerImage& f = result.faceFrames[0];
    ref_ptr<IGBg> composed = CreateBg();
    if (!composed) return E_FAIL;
    composed->CopyFrom(result.picture.get());
    composed->Blt(f.picture.get(), f.rect.left - b.left, f.rect.top - b.top, 255, nullptr, nullptr, nullptr, 0);
    result.picture = composed;
    result.faceFrames.clear();
  } else {
    // No frames also lands here, and the loop then leaves the body bare. Each frame gets a canvas
    // the size of its rectangle. The body is drawn at its offset, which is negative when the frame
    // lies inside it, and the frame goes on top at 0, 0.
    std::int32_t bw = 0, bh = 0;
    result.picture->GetSize(&bw, &bh);
    for (LayerImage& f : result.faceFrames) {
      std::int32_t fw = 0, fh = 0;
      f.picture->GetSize(&fw, &fh);
      // The frame's rectangle sizes a new picture: it may not ask for more pixels than the two
      // pictures drawn into it hold.
      const std::int64_t w = std::int64_t{f.rect.right} - f.rect.left, h = std::int64_t{f.rect.bottom} - f.rect.top;
      // The sizes are multiplied in 64 bits. A 20×10 frame rectangle, 200 pixels, passes against a
      // 40×60 body, while 4000×4000 fails.
      if (w < 1 || h < 1 || w * h > std::int64_t{bw} * bh + std::int64_t{fw} * fh) return E_FAIL;
      ref_ptr<IGBg> composed = CreateBlankBg(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), true, false);
      if (!composed || !composed->GetPixels()) return E_FAIL;
      composed->Blt(result.picture.get(), b.left - f.rect.left, b.top - f.rect.top, 255, nullptr, nullptr, nullptr, 0);
      composed->Blt(f.picture.get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
      f.picture = composed;
    }
  }
  *out = result;
  return S_OK;
}
