// Encryption and watermark callbacks, and the recording's overlays drawn into shown pictures.
#include "VidrEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "TestPattern.h"

namespace vidr {

// Under the hub's lock and only while the hub is on, reports nState with fixed key fields
// (encrypted, key type 1, 128 bits), then the separate change callback when bChange is set and one
// is registered.
void Engine::fireEncrypt(int nState, bool bChange)
{
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (!m_pHub->bOn)
        return;
    if (m_pHub->pfnEncrypt) {
        VIDR_ENCRYPT_INFO info;
        info.nEncrypted = 1;
        info.nKeyType = 1;
        info.nKeyBits = 128;
        info.nKeyState = static_cast<DWORD>(nState);
        m_pHub->pfnEncrypt(m_nPort, &info, m_pHub->pEncryptUser, 0);
    }
    if (bChange && m_pHub->pfnEncChange)
        m_pHub->pfnEncChange(m_nPort, m_pHub->pEncChangeUser);
}

// Fails with VIDR_ERR_ORDER when the port is closed or has no source; the state is read under
// m_mutex and the caller's struct is filled after it is released.
bool Engine::encryptInfo(VIDR_ENCRYPT_INFO* pInfo)
{
    std::unique_lock<std::mutex> op;
    if (!lockOp(op))
        return false;
    int nState = ENC_PLAIN;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_state == State::Closed || !m_pSrc) {
            setError(VIDR_ERR_ORDER);
            return false;
        }
        nState = m_pSrc->encState();
    }
    *pInfo = VIDR_ENCRYPT_INFO{};
    // A plain source leaves every field of the zeroed struct at 0, so nEncrypted is 0.
    if (nState != ENC_PLAIN) {
        pInfo->nEncrypted = 1;
        pInfo->nKeyType = 1;
        pInfo->nKeyBits = 128;
        pInfo->nKeyState = static_cast<DWORD>(nState);
    }
    return true;
}

// Reports only a change to a non-plain state; m_pSrc is dereferenced without a check, so the
// caller must hold a source.
void Engine::checkEncryption()
{
    const int nNow = m_pSrc->encState();
    const int nSeen = m_nEncSeen.load();
    if (nNow == nSeen || nNow == ENC_PLAIN)
        return;
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        // Returning before m_nEncSeen is updated means the same state counts as new on a later
        // call, once the hub is on.
        if (!m_pHub->bOn)
            return; // told once the port plays
    }
    m_nEncSeen = nNow;
    // Example: seen ENC_PLAIN, now ENC_KEY_OK: only m_bEncOkPending is set; seen any other
    // non-plain state, the change callback also fires now.
    if (nNow == ENC_KEY_OK) {
        // A plain "encrypted" once the picture is out, so a thumbnail and the lock can both show.
        m_bEncOkPending = true;
        if (nSeen != ENC_PLAIN) {
            std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
            if (m_pHub->bOn && m_pHub->pfnEncChange)
                m_pHub->pfnEncChange(m_nPort, m_pHub->pEncChangeUser);
        }
        return;
    }
    // A different state cancels a pending "key OK" report so it is not sent after this newer
    // state.
    m_bEncOkPending = false;
    fireEncrypt(nNow, true);
}

// Converts the stream start to milliseconds and adds nMs: nStartPts 90000 with dTb 1/90000 gives
// 1000 ms, so nMs 500 asks for 1500 ms.
void Engine::fireWatermarkOf(int64_t nMs)
{
    std::shared_ptr<SideData> pSide;
    int64_t nStartPts = 0;
    double dTb = 0;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_pSrc)
            return;
        pSide = m_pSrc->sideData();
        nStartPts = m_media.nStartPts;
        dTb = m_media.dTimeBase;
    }
    // Read ahead of the picture by the whole queue (seconds): the record goes with the picture shown.
    const int64_t nPtsMs = static_cast<int64_t>(std::llround(nStartPts * dTb * 1000.0)) + nMs;
    int64_t nKeyMs = 0;
    std::vector<uint8_t> wm;
    if (!pSide || !pSide->watermarkAt(nPtsMs, &nKeyMs, &wm))
        return;
    // The same side data and record key as last time send nothing, so each record reaches the
    // callback once.
    if (pSide == m_pWatermarkSide && nKeyMs == m_nWatermarkKeyMs)
        return;
    m_pWatermarkSide = pSide;
    m_nWatermarkKeyMs = nKeyMs;
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (!m_pHub->bOn || !m_pHub->pfnWatermark)
        return;
    // At most 64 bytes are copied into a zeroed buffer, but nLen reports at most 17 of them.
    uint8_t bytes[64] = {};
    std::memcpy(bytes, wm.data(), std::min(wm.size(), sizeof(bytes)));
    VIDR_WATERMARK_REC rec;
    rec.pData = bytes;
    rec.nLen = static_cast<DWORD>(std::min<size_t>(wm.size(), 17));
    rec.reserved[0] = rec.reserved[1] = 0;
    m_pHub->pfnWatermark(m_nPort, &rec, m_pHub->pWatermarkUser);
}

namespace {

// Integer limited-range conversion: white 0xFFFFFF gives y 235, u 128, v 128.
void rgbToYuv(uint32_t rgb, uint8_t& y, uint8_t& u, uint8_t& v)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    y = static_cast<uint8_t>(std::clamp((66 * r + 129 * g + 25 * b + 128) / 256 + 16, 0, 255));
    u = static_cast<uint8_t>(std::clamp((-38 * r - 74 * g + 112 * b + 128) / 256 + 128, 0, 255));
    v = static_cast<uint8_t>(std::clamp((112 * r - 94 * g - 18 * b + 128) / 256 + 128, 0, 255));
}

// Outline of a mark, 2 pixels wide, into a planar 4:2:0 picture.
void drawMark(AVFrame* f, const mediakit::OwnMark& m)
{
    uint8_t y, u, v;
    rgbToYuv(m.rgb, y, u, v);
    // Clamping keeps every written pixel inside the picture even when the mark lies partly outside
    // it.
    const int l = std::clamp<int>(m.left, 0, f->width - 1), r = std::clamp<int>(m.right, 0, f->width - 1);
    const int t = std::clamp<int>(m.top, 0, f->height - 1), b = std::clamp<int>(m.bottom, 0, f->height - 1);
    // Each chroma sample covers a 2×2 block in 4:2:0, so odd and even coordinates share it.
    auto put = [&](int x, int yy) {
        f->data[0][yy * f->linesize[0] + x] = y;
        f->data[1][(yy / 2) * f->linesize[1] + x / 2] = u;
        f->data[2][(yy / 2) * f->linesize[2] + x / 2] = v;
    };
    // Top and bottom edges two rows thick; min/max stop a box under two rows high from drawing
    // outside itself.
    for (int x = l; x <= r; ++x) {
        for (int k = 0; k < 2; ++k) {
            put(x, std::min(t + k, b));
            put(x, std::max(b - k, t));
        }
    }
    for (int yy = t; yy <= b; ++yy) {
        for (int k = 0; k < 2; ++k) {
            put(std::min(l + k, r), yy);
            put(std::max(r - k, l), yy);
        }
    }
}

} // namespace

// Null means nothing is drawn: no private-render flag set, no source, a format other than planar
// 4:2:0, or no overlay at that time.
FramePtr Engine::withOverlays(const AVFrame* pFrame, int64_t nMs)
{
    const int nOn = m_nRenderPrivate.load();
    std::shared_ptr<SideData> pSide;
    int64_t nStartPts = 0;
    double dTb = 0;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_pSrc || !nOn)
            return nullptr;
        pSide = m_pSrc->sideData();
        nStartPts = m_media.nStartPts;
        dTb = m_media.dTimeBase;
    }
    if (pFrame->format != AV_PIX_FMT_YUV420P && pFrame->format != AV_PIX_FMT_YUVJ420P)
        return nullptr;
    Overlay o;
    const int64_t nPtsMs = static_cast<int64_t>(std::llround(nStartPts * dTb * 1000.0)) + nMs;
    if (!pSide->overlayAt(nPtsMs, &o) || o.empty())
        return nullptr;
    // av_frame_make_writable copies shared buffers, so the decoded picture itself is never drawn
    // into.
    FramePtr f(av_frame_clone(pFrame));
    if (!f || av_frame_make_writable(f.get()) < 0)
        return nullptr;
    if (nOn & VIDR_RENDER_ANA_INTEL_DATA) {
        for (const auto& m : o.ivs)
            drawMark(f.get(), m);
    }
    if (nOn & VIDR_RENDER_MD) {
        for (const auto& m : o.md)
            drawMark(f.get(), m);
    }
    if ((nOn & VIDR_RENDER_ADD_POS) && o.bHasPos) {
        uint8_t y, u, v;
        rgbToYuv(o.pos.rgb, y, u, v);
        mediakit::YuvPlanes p{f->data[0], f->linesize[0], f->data[1], f->linesize[1],
                              f->data[2], f->linesize[2], f->width,   f->height};
        // The text is upper-cased and drawn at scale 2 with the luma value only.
        std::string text = o.pos.text;
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        mediakit::DrawText(p, o.pos.x, o.pos.y, 2, text, y);
    }
    return f;
}

// Only one known flag per call; a combination is rejected with VIDR_ERR_PARA_OVER, and the flag's
// bit is set or cleared alone.
bool Engine::setRenderPrivate(int nType, bool bOn)
{
    if (nType != VIDR_RENDER_ANA_INTEL_DATA && nType != VIDR_RENDER_MD && nType != VIDR_RENDER_ADD_POS) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    if (bOn)
        m_nRenderPrivate |= nType;
    else
        m_nRenderPrivate &= ~nType;
    return true;
}

} // namespace vidr
