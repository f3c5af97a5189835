#include "vision/SubjectSegmenter.h"

#include "vision/CvImage.h"
#include "vision/GrabCutMask.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include <algorithm>

namespace lumivale::SubjectSegmenter {

namespace {

constexpr int saliencySide = 192;

} // namespace

Image segment(const Image& image) {
    cv::Mat picture = CvImage::rgb8(image, workingSide);
    if (picture.empty()) return {};
    // Saliency is coarse by nature and its fine-grained form slow: it is found on a small copy and
    // brought up to the cut's size.
    cv::Mat small = picture;
    const int longest = std::max(picture.cols, picture.rows);
    if (longest > saliencySide) {
        const double f = double(saliencySide) / longest;
        cv::resize(picture, small, cv::Size(std::max(1, int(picture.cols * f)), std::max(1, int(picture.rows * f))), 0, 0,
                   cv::INTER_AREA);
    }
    cv::Mat saliency;
    auto finder = cv::saliency::StaticSaliencyFineGrained::create();
    if (!finder->computeSaliency(small, saliency)) throw cv::Exception(0, "no saliency", __func__, __FILE__, __LINE__);
    cv::Mat saliency8;
    cv::normalize(saliency, saliency8, 0, 255, cv::NORM_MINMAX, CV_8U);
    cv::resize(saliency8, saliency8, picture.size(), 0, 0, cv::INTER_LINEAR);
    const int blur = std::max(3, (std::max(picture.cols, picture.rows) / 64) | 1);
    cv::GaussianBlur(saliency8, saliency8, cv::Size(blur, blur), 0);
    cv::Mat salient;
    const double threshold = cv::threshold(saliency8, salient, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);

    cv::Mat seeds(picture.size(), CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
    seeds.setTo(cv::GC_PR_FGD, salient);
    // The most salient part is taken as sure subject; a thin frame as sure background.
    seeds.setTo(cv::GC_FGD, saliency8 > threshold + (255 - threshold) * 0.6);
    const int border = std::max(1, std::min(picture.cols, picture.rows) / 50);
    seeds(cv::Rect(0, 0, picture.cols, border)).setTo(cv::GC_BGD);
    seeds(cv::Rect(0, picture.rows - border, picture.cols, border)).setTo(cv::GC_BGD);
    seeds(cv::Rect(0, 0, border, picture.rows)).setTo(cv::GC_BGD);
    seeds(cv::Rect(picture.cols - border, 0, border, picture.rows)).setTo(cv::GC_BGD);
    return CvImage::maskImage(GrabCutMask::segment(picture, seeds));
}

} // namespace lumivale::SubjectSegmenter
