// The stabilizer's lifecycle and the road of a picture from the planar input,
// through the ring, to the planar output.
#include "stabilizer.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videostab/ring_buffer.hpp>

#include <climits>
#include <cstring>
#include <new>

#include "EnhanceLog.h"
#include "OpenCvError.h"
#include "YuvConverters.h"

namespace mivo_videostab {

namespace {

constexpr const char* kClass = "MivoStabilizer";
// The per-picture entry, whose lines takePicture writes on its behalf.
constexpr const char* kEntry = "videoStabYuv420";

int ringIndex(int p)
{
    return cv::borderInterpolate(p, MivoStabilizer::kRingSize, cv::BORDER_WRAP);
}

} // namespace

MivoStabilizer::~MivoStabilizer()
{
    if (started)
        stop();
}

EnhanceResult MivoStabilizer::start()
{
    if (started) {
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_ALREADY;
    }
    started = true;
    try {
        motionEstimator = std::make_unique<PyrLkRobustMotionEstimator>();
        // Its radius and weights are set by the first picture.
        motionFilter = std::make_unique<cv::videostab::GaussianMotionFilter>();
        detector = std::make_unique<CornerDetector24>(200, 0.01, 20.0, 3);
        optFlow = std::make_unique<cv::videostab::SparsePyrLkOptFlowEstimator>();
        optFlow->setWinSize(cv::Size(21, 21));
        optFlow->setMaxLevel(3);
    } catch (...) {
        stop();
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_NO_MEMORY;
    }
    shiftRatio = 0.1f;
    reset();
    return ENH_OK;
}

EnhanceResult MivoStabilizer::stop()
{
    if (!started) {
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_NOT_READY;
    }
    motionEstimator.reset();
    motionFilter.reset();
    detector.reset();
    optFlow.reset();
    // The ring's headers would point into the freed buffers.
    frames.clear();
    warpSource.release();
    freeBuffers();
    bufferSize = 0;
    started = false;
    return ENH_OK;
}

EnhanceResult MivoStabilizer::reset()
{
    ringPos = 0;
    frameCount = 0;
    outIndex = 0;
    transMotions.clear();
    motions.clear();
    frames.clear();
    decimFactor = 1;
    halfSize = false;
    decimate = false;
    featuresValid = false;
    bufferSize = 0;
    // Everything else that belongs to one sequence of pictures, so that the next
    // picture starts afresh whatever its size.
    width = 0;
    height = 0;
    decimWidth = 0;
    decimHeight = 0;
    refGray.release();
    keypoints.clear();
    points.clear();
    warpSource.release();
    stabilized.release();
    return ENH_OK;
}

EnhanceResult MivoStabilizer::setStabLevel(int level)
{
    switch (level) {
    case 0:
        shiftRatio = 0.2f;
        break;
    case 1:
        shiftRatio = 0.15f;
        break;
    case 3:
        shiftRatio = 0.05f;
        break;
    case 4:
        shiftRatio = 0.01f;
        break;
    default:
        shiftRatio = 0.1f;
        break;
    }
    return ENH_OK;
}

void MivoStabilizer::freeBuffers()
{
    for (auto& b : buffers)
        b.reset();
}

EnhanceResult MivoStabilizer::init(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                   uint8_t* out, int width, int height, int yStride,
                                   int uvStride)
{
    const Yuv420Frame f{y, u, v, width, height, yStride, uvStride};
    // A picture of one row or column has no chroma, and the packed size must fit
    // in the int that every size of the road is.
    const int64_t fullSize = int64_t(width) * height * 3;
    if (!out || !mivo_frame::IsAcceptedFrame(f) || width == 1 || height == 1 ||
        fullSize > INT_MAX) {
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_PARAM;
    }
    // Another size starts a new sequence: the rings, the reference and the
    // decimation all belong to the first picture's size.
    if (frameCount > 0 && width > 0 && height > 0 &&
        (width != this->width || height != this->height))
        reset();
    if (frameCount == 0)
        halfSize = width >= kHalfSizeWidth || height >= kHalfSizeHeight;

    const int needed = int(halfSize ? fullSize / 4 : fullSize);
    if (needed <= bufferSize)
        return ENH_OK;
    freeBuffers();
    bufferSize = 0;
    for (auto& b : buffers) {
        b.reset(new (std::nothrow) uint8_t[size_t(needed)]);
        if (!b) {
            // Nothing half made stays: the next picture tries again.
            freeBuffers();
            MIVO_LOG(VideoStabLib, kClass);
            return ENH_ERR_NO_MEMORY;
        }
    }
    bufferSize = needed;
    return ENH_OK;
}

EnhanceResult MivoStabilizer::videoStabYuv420(const uint8_t* y, const uint8_t* u,
                                              const uint8_t* v, int width, int height,
                                              int yStride, int uvStride, uint8_t* out)
{
    if (!started) {
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_NOT_READY;
    }
    // A failure inside the numerical work may leave the sequence half updated:
    // start over, so that the next picture is taken as a first one.
    EnhanceResult r = ENH_ERR_SYSTEM;
    try {
        return takePicture(y, u, v, width, height, yStride, uvStride, out);
    } catch (const ReportedError&) {
        r = ENH_ERR_SYSTEM;
    } catch (const cv::Exception& e) {
        writeOpenCvErrorLine(e);
        r = e.code == cv::Error::StsNoMem ? ENH_ERR_NO_MEMORY : ENH_ERR_SYSTEM;
    } catch (const std::bad_alloc&) {
        r = ENH_ERR_NO_MEMORY;
    } catch (...) {
        r = ENH_ERR_SYSTEM;
    }
    reset();
    MIVO_LOG(VideoStabLib, kClass);
    return r;
}

EnhanceResult MivoStabilizer::takePicture(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                          int width, int height, int yStride, int uvStride,
                                          uint8_t* out)
{
    EnhanceResult r = init(y, u, v, out, width, height, yStride, uvStride);
    if (r != ENH_OK) {
        MIVO_LOG_AS(VideoStabLib, kClass, kEntry);
        return r;
    }
    const Yuv420Frame in{y, u, v, width, height, yStride, uvStride};

    // The picture's bytes go to buffer k; it takes ring position k + 1 once
    // stabOperate has moved on.
    uint8_t* buffer = buffers[size_t(ringIndex(ringPos))].get();
    const int packedWidth = halfSize ? width / 2 : width;
    const int packedHeight = halfSize ? height / 2 : height;
    const int packedStep = packedWidth * 3;
    const int packedSize = packedHeight * packedStep;
    const int refused = halfSize ? yuv420ToPackedYuvHalf(buffer, packedSize, packedStep, &in)
                                 : yuv420ToPackedYuv(buffer, packedSize, packedStep, &in);
    if (refused) {
        MIVO_LOG_AS(VideoStabLib, kClass, kEntry);
        return ENH_ERR_SYSTEM;
    }
    cv::Mat frame, gray;
    if (packedWidth > 0 && packedHeight > 0)
        frame = cv::Mat(packedHeight, packedWidth, CV_8UC3, buffer);
    if (width > 0 && height > 0)
        gray = cv::Mat(height, width, CV_8UC1, const_cast<uint8_t*>(y), size_t(yStride));

    const Yuv420Frame outFrame{out, out + Yuv420Buffer::UOffset(in),
                               out + Yuv420Buffer::VOffset(in), width, height, yStride, uvStride};
    r = stabOperate(gray, frame);
    const cv::Mat* source = nullptr;
    if (r == ENH_BUFFERING)
        source = &frames[0];
    else if (r == ENH_OK)
        source = &stabilized;
    else {
        MIVO_LOG_AS(VideoStabLib, kClass, kEntry);
        return r;
    }
    r = writeOutput(*source, outFrame);
    if (r != ENH_OK) {
        MIVO_LOG_AS(VideoStabLib, kClass, kEntry);
        return r;
    }
    return ENH_OK;
}

EnhanceResult MivoStabilizer::writeOutput(const cv::Mat& source, const Yuv420Frame& outFrame)
{
    const int w = outFrame.width;
    const int h = outFrame.height;
    if (!halfSize)
        return packedYuvToYuv420(&outFrame, source.data, h, w, w * 3) ? ENH_ERR_SYSTEM : ENH_OK;

    if (packedYuvToPlanes(&outFrame, source.data, h / 2, w / 2, (w / 2) * 3))
        return ENH_ERR_SYSTEM;
    // The luma of the blocks, written to the plane's top-left corner, enlarged.
    uint8_t* yPlane = const_cast<uint8_t*>(outFrame.y);
    const cv::Mat corner(h / 2, w / 2, CV_8UC1, yPlane, size_t(outFrame.yStride));
    cv::Mat enlarged;
    cv::resize(corner, enlarged, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    for (int r = 0; r < h; ++r)
        std::memcpy(yPlane + ptrdiff_t(r) * outFrame.yStride, enlarged.ptr(r), size_t(w));
    return ENH_OK;
}

EnhanceResult MivoStabilizer::stabOperate(const cv::Mat& gray, const cv::Mat& frame)
{
    if (gray.empty() || frame.empty()) {
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_PARAM;
    }
    if (frameCount <= 0) {
        frameCount = 1;
        setUp(gray, frame);
        return ENH_BUFFERING;
    }
    ringPos = ringIndex(ringPos + 1);
    frames[size_t(ringPos)] = frame;
    EnhanceResult r = estimateMotion(gray);
    if (r != ENH_OK) {
        MIVO_LOG(VideoStabLib, kClass);
        return r;
    }
    if (frameCount < kDelay) {
        ++frameCount;
        return ENH_BUFFERING;
    }
    outIndex = ringIndex(ringPos - kDelay);
    r = stabilizeFrame();
    if (r != ENH_OK) {
        MIVO_LOG(VideoStabLib, kClass);
        return r;
    }
    return ENH_OK;
}

EnhanceResult MivoStabilizer::setUp(const cv::Mat& gray, const cv::Mat& frame)
{
    if (gray.empty() || frame.empty()) {
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_PARAM;
    }
    cv::Mat tmp;
    const EnhanceResult r = judgePyrDown(gray, tmp, &decimate);
    if (r != ENH_OK) {
        MIVO_LOG(VideoStabLib, kClass);
        return r;
    }
    // Undecimated, the reference stays empty: the second picture finds no
    // corners and its luma becomes the reference.
    if (decimate) {
        decimWidth = tmp.cols;
        decimHeight = tmp.rows;
        refGray = tmp;
    }
    width = gray.cols;
    height = gray.rows;
    transMotions.resize(kRingSize);
    motions.resize(kRingSize);
    frames.resize(kRingSize);
    for (int p = kRingSize - kDelay; p < kRingSize; ++p) {
        motions[size_t(p)] = cv::Mat::eye(3, 3, CV_32F);
        transMotions[size_t(p)] = cv::Mat::eye(3, 3, CV_32F);
        frames[size_t(p)] = frame;
    }
    frames[0] = frame;
    // OpenCV 2.4 set the radius and then built the weights (standard deviation
    // the square root of the radius); OpenCV 4 does both in setParams.
    motionFilter->setParams(kFilterRadius);
    return ENH_OK;
}

EnhanceResult MivoStabilizer::judgePyrDown(const cv::Mat& src, cv::Mat& dst, bool* decimated)
{
    if (src.empty() || src.type() != CV_8UC1) {
        MIVO_LOG(VideoStabLib, kClass);
        return ENH_ERR_PARAM;
    }
    if (src.cols < 320 || src.rows < 240) {
        *decimated = false;
        return ENH_OK;
    }
    const int fx = int(double(float(src.cols)) / 320.0 + 0.5);
    const int fy = int(double(float(src.rows)) / 240.0 + 0.5);
    decimFactor = fx < fy ? fx : fy;
    if (decimFactor < 2) {
        *decimated = false;
        return ENH_OK;
    }
    const int f = decimFactor;
    dst.create(src.rows / f, src.cols / f, CV_8UC1);
    for (int r = 0; r < dst.rows; ++r) {
        const uint8_t* s = src.ptr(r * f);
        uint8_t* d = dst.ptr(r);
        for (int c = 0; c < dst.cols; ++c)
            d[c] = s[c * f];
    }
    *decimated = true;
    return ENH_OK;
}

const cv::Mat& MivoStabilizer::translationOf(int p) const
{
    static const cv::Mat none;
    return transMotions.empty() ? none : cv::videostab::at(p - 1, transMotions);
}

const cv::Mat& MivoStabilizer::motionAt(int p) const
{
    static const cv::Mat none;
    return motions.empty() ? none : cv::videostab::at(p, motions);
}

} // namespace mivo_videostab
