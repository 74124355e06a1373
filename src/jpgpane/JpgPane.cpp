/*
 * The C interface to TJpgPane: converts between the opaque context and the object and passes the
 * calls on. Each context holds one draw_init, given back by one draw_fini.
 */
#include "jpgpane/JpgPane.h"

#include "jpgpane/TJpgPane.h"
#include "jpgpane/draw/draw.h"

extern "C" JpgPaneContext *JpgPane_Init(void)
{
    draw_init();
    TJpgPane *pane = TJpgPane::Create();
    if (pane == nullptr) {
        // No context will ever release the reference taken above.
        draw_fini();
        return nullptr;
    }
    return pane->AsContext();
}

extern "C" void JpgPane_Release(JpgPaneContext *context)
{
    if (context == nullptr)
        return;
    delete TJpgPane::FromContext(context);
    // Comes after the delete, so the set-up outlasts the pane's destructor.
    draw_fini();
}

extern "C" int32_t JpgPane_showPic(JpgPaneContext *context, const unsigned char *data, int32_t size,
                                   unsigned long window)
{
    if (context == nullptr)
        return 0;
    return TJpgPane::FromContext(context)->ShowPic(data, size, window);
}
