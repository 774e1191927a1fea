#include "VidrPicture.h"

#include <cstdio>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vidr {

size_t yv12Size(int nWidth, int nHeight)
{
    const size_t nChroma = static_cast<size_t>((nWidth + 1) / 2) * ((nHeight + 1) / 2);
    return static_cast<size_t>(nWidth) * nHeight + 2 * nChroma;
}

namespace {

// The plain twin of a full-range pixel format swscale has deprecated; *pFull says whether it was one.
AVPixelFormat plainSwsFormat(int nFormat, int* pFull)
{
    *pFull = 1;
    switch (nFormat) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: *pFull = 0; return static_cast<AVPixelFormat>(nFormat);
    }
}

// Whether a pixel format has a range to set (swscale takes RGB as full range whatever it is told).
bool hasRange(AVPixelFormat nFormat)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(nFormat);
    return d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

} // namespace

SwsContext* cachedSwsContext(SwsContext* pCached, int nSrcW, int nSrcH, int nSrcFormat, int nDstW, int nDstH,
                             int nDstFormat, int nFlags, int nSrcFull)
{
    int nSrcPlainFull = 0, nDstFull = 0;
    const AVPixelFormat src = plainSwsFormat(nSrcFormat, &nSrcPlainFull);
    const AVPixelFormat dst = plainSwsFormat(nDstFormat, &nDstFull);
    // The ranges are given before the context is made: swscale picks its converter then (a plain
    // copy for equal formats and ranges), and a range set later would not reach it. A format without
    // a range (RGB) keeps swscale's default, which is not compared (swscale reports RGB as full).
    std::vector<std::pair<const char*, int64_t>> options = {{"srcw", nSrcW},      {"srch", nSrcH}, {"src_format", src},
                                                            {"dstw", nDstW},      {"dsth", nDstH}, {"dst_format", dst},
                                                            {"sws_flags", nFlags}};
    if (hasRange(src))
        options.emplace_back("src_range", nSrcFull >= 0 ? nSrcFull : nSrcPlainFull);
    if (hasRange(dst))
        options.emplace_back("dst_range", nDstFull);
    bool bFits = pCached != nullptr;
    for (const auto& o : options) {
        int64_t nHave = 0;
        bFits = bFits && av_opt_get_int(pCached, o.first, 0, &nHave) >= 0 && nHave == o.second;
    }
    if (bFits)
        return pCached;
    sws_freeContext(pCached);
    SwsContext* pSws = sws_alloc_context();
    bool bOk = pSws != nullptr;
    for (const auto& o : options)
        bOk = bOk && av_opt_set_int(pSws, o.first, o.second, 0) >= 0;
    if (!bOk || sws_init_context(pSws, nullptr, nullptr) < 0) {
        sws_freeContext(pSws);
        return nullptr;
    }
    return pSws;
}

static bool isPlanar420(int nFormat)
{
    return nFormat == AV_PIX_FMT_YUV420P || nFormat == AV_PIX_FMT_YUVJ420P;
}

bool Yv12Packer::pack(const AVFrame* pFrame)
{
    const int w = pFrame->width, h = pFrame->height;
    if (w <= 0 || h <= 0)
        return false;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t nSize = yv12Size(w, h);
    if (!m_pBuf || m_nSize != nSize) {
        m_pBuf.reset(pooledPictureBuffer(nSize));
        m_nSize = m_pBuf ? nSize : 0;
        if (!m_pBuf)
            return false;
    }
    uint8_t* pY = m_pBuf->data;
    uint8_t* pV = pY + static_cast<size_t>(w) * h;
    uint8_t* pU = pV + static_cast<size_t>(cw) * ch;
    if (isPlanar420(pFrame->format)) {
        av_image_copy_plane(pY, w, pFrame->data[0], pFrame->linesize[0], w, h);
        av_image_copy_plane(pU, cw, pFrame->data[1], pFrame->linesize[1], cw, ch);
        av_image_copy_plane(pV, cw, pFrame->data[2], pFrame->linesize[2], cw, ch);
        return true;
    }
    // Reuses the context while the size and format stay, else frees it and makes another.
    m_pSws.reset(cachedSwsContext(m_pSws.release(), w, h, pFrame->format, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR));
    if (!m_pSws)
        return false;
    uint8_t* dst[4] = {pY, pU, pV, nullptr};
    int dstStride[4] = {w, cw, cw, 0};
    return sws_scale(m_pSws.get(), pFrame->data, pFrame->linesize, 0, h, dst, dstStride) > 0;
}

mediakit::AvFramePtr wrapYv12(const uint8_t* pBuf, int nWidth, int nHeight)
{
    mediakit::AvFramePtr pFrame = mediakit::makeFrame();
    if (!pFrame)
        return nullptr;
    const int cw = (nWidth + 1) / 2, ch = (nHeight + 1) / 2;
    uint8_t* pY = const_cast<uint8_t*>(pBuf);
    pFrame->format = AV_PIX_FMT_YUV420P;
    pFrame->width = nWidth;
    pFrame->height = nHeight;
    pFrame->data[0] = pY;
    pFrame->data[2] = pY + static_cast<size_t>(nWidth) * nHeight;     // V follows Y in YV12
    pFrame->data[1] = pFrame->data[2] + static_cast<size_t>(cw) * ch; // then U
    pFrame->linesize[0] = nWidth;
    pFrame->linesize[1] = cw;
    pFrame->linesize[2] = cw;
    return pFrame;
}

bool encodePicture(const AVFrame* pFrame, bool bJpeg, std::vector<uint8_t>& out)
{
    const int w = pFrame->width, h = pFrame->height;
    if (w <= 0 || h <= 0)
        return false;
    const AVCodec* pCodec = avcodec_find_encoder(bJpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_BMP);
    if (!pCodec)
        return false;
    const AVPixelFormat dstFmt = bJpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_BGR24;
    mediakit::AvCodecContextPtr pCtx(avcodec_alloc_context3(pCodec));
    mediakit::AvFramePtr pConv = mediakit::makeFrame();
    mediakit::AvPacketPtr pPkt = mediakit::makePacket();
    if (!pCtx || !pConv || !pPkt)
        return false;
    pCtx->width = w;
    pCtx->height = h;
    pCtx->pix_fmt = dstFmt;
    pCtx->time_base = AVRational{1, 25};
    if (bJpeg) {
        pCtx->flags |= AV_CODEC_FLAG_QSCALE;
        pCtx->global_quality = FF_QP2LAMBDA * 2;
        pCtx->color_range = AVCOL_RANGE_JPEG;
    }
    if (avcodec_open2(pCtx.get(), pCodec, nullptr) < 0)
        return false;
    pConv->format = dstFmt;
    pConv->width = w;
    pConv->height = h;
    if (av_frame_get_buffer(pConv.get(), 0) < 0)
        return false;
    // The picture's levels are kept: limited-range input is stretched to the full range JPEG expects,
    // and full-range input (a JPEG-range pixel format or a frame that says so) is taken as it is.
    const int nSrcFull = pFrame->color_range == AVCOL_RANGE_JPEG ? 1 : -1;
    mediakit::SwsContextPtr pSws(cachedSwsContext(nullptr, w, h, pFrame->format, w, h, dstFmt,
                                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nSrcFull));
    if (!pSws)
        return false;
    if (sws_scale(pSws.get(), pFrame->data, pFrame->linesize, 0, h, pConv->data, pConv->linesize) <= 0)
        return false;
    pConv->pts = 0;
    if (avcodec_send_frame(pCtx.get(), pConv.get()) < 0 || avcodec_send_frame(pCtx.get(), nullptr) < 0)
        return false;
    if (avcodec_receive_packet(pCtx.get(), pPkt.get()) < 0)
        return false;
    out.assign(pPkt->data, pPkt->data + pPkt->size);
    return true;
}

bool writeFileBytes(const char* sPath, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(sPath, "wb");
    if (!f)
        return false;
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && bOk;
}

} // namespace vidr
