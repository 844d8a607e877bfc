// Reads a PNG back through the Windows Imaging Component, for the doctor's
// end-to-end test: prints "WIDTH HEIGHT" and, for each rectangle given as
// X,Y,W,H, a checksum of its pixels and how many of them are not white.
//   png-probe FILE.png [X,Y,W,H ...]
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <vector>

// Decodes the first frame of the picture and prints its size and container kind, then a line for
// each rectangle asked for. Each step of the chained condition needs the object made before it, so
// the first failure skips the rest and ends in "does not decode". The exit code is 0 on success, 1
// when decoding or copying a rectangle fails, and 2 for bad arguments or when COM does not start.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  int status = 1;
  IWICImagingFactory* factory = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  UINT width = 0, height = 0;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateDecoderFromFilename(argv[1], nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                   &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                      WICBitmapPaletteTypeCustom))) {
    GUID container = {};
    decoder->GetContainerFormat(&container);
    std::printf("%u %u %s\n", width, height, IsEqualGUID(container, GUID_ContainerFormatPng) ? "png" : "other");
    status = 0;
    for (int i = 2; i < argc; ++i) {
      int x = 0, y = 0, w = 0, h = 0;
      if (swscanf(argv[i], L"%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) return 2;
      // Four bytes a pixel, as converted above: 10 by 5 needs 200 bytes.
      std::vector<BYTE> pixels(size_t(w) * size_t(h) * 4);
      WICRect rect = {x, y, w, h};
      // A rectangle that cannot be copied sets the exit code, but the later ones are still
      // reported.
      if (FAILED(converter->CopyPixels(&rect, UINT(w) * 4, UINT(pixels.size()), pixels.data()))) {
        std::printf("rect %d out of the picture\n", i - 1);
        status = 1;
        continue;
      }
      unsigned long sum = 0, inked = 0;
      for (size_t p = 0; p < pixels.size(); p += 4) {
        // Multiplying by 31 makes the order of pixels count, and alpha is left out. One white
        // pixel gives 255 * 21 = 5355, printed as 000014eb.
        sum = sum * 31 + pixels[p] + pixels[p + 1] * 7u + pixels[p + 2] * 13u;
        if (pixels[p] != 255 || pixels[p + 1] != 255 || pixels[p + 2] != 255) ++inked;
      }
      std::printf("%08lx %lu\n", sum, inked);
    }
  } else {
    std::printf("does not decode\n");
  }
  // Pointers still null were never made; the others must be released before COM is shut down.
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (factory) factory->Release();
  CoUninitialize();
  return status;
}
