// Picture loading and stretched painting of picture boxes.

#include "platform/forms/picture_box.h"
#include "platform/pictures/picture.h"

namespace forms {

// An empty name clears the picture without touching the file system.
void PictureBox::LoadPicture(const std::string& fileName) {
    if (fileName.empty()) {
        m_picture.reset();
        return;
    }
    // The assignment runs only once Load returns, so an exception keeps the current picture.
    m_picture = pictures::Picture::Load(fileName);
}

void PictureBox::PaintPicture(const pictures::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Native allocates the box's pixels before painting.
    pictures::PaintStretched(DeviceContext().Native(), picture, x, y, width, height);
}

}  // namespace forms
