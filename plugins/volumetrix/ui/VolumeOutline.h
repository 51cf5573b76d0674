#pragma once
// The outline box of a handler's volume in its render window's renderer.

class ImageVolumeHandler;

// Adds the outline of the volume to the renderer; the handler keeps the actor
// and the world bounds, and takes the actor off the scene when cleared.
void RenderOutline(ImageVolumeHandler &handler);
// Opacity 1 or 0.
void SetOutlineVisibility(ImageVolumeHandler &handler, bool visible);
