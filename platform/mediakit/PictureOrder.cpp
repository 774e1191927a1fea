#include "PictureOrder.h"

namespace mediakit {

bool PictureOrder::Wanted(const AVCodecParameters* par)
{
    return par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC;
}

PictureOrder::PictureOrder(const AVCodecParameters* par)
    : m_parser(av_parser_init(par->codec_id), &av_parser_close), m_ctx(avcodec_alloc_context3(nullptr))
{
    if (!m_ctx || avcodec_parameters_to_context(m_ctx.get(), par) < 0)
        m_parser.reset();
    if (m_parser)
        m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
}

PictureOrder::~PictureOrder() = default;

int PictureOrder::Of(const AVPacket* pkt)
{
    if (!m_parser || pkt->size <= 0)
        return kNoOrder;
    uint8_t* out = nullptr;
    int outSize = 0;
    m_parser->output_picture_number = kNoOrder;
    av_parser_parse2(m_parser.get(), m_ctx.get(), &out, &outSize, pkt->data, pkt->size, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                     -1);
    return outSize > 0 ? m_parser->output_picture_number : kNoOrder;
}

} // namespace mediakit
