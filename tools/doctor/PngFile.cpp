#include "doctor/PngFile.h"

#include <wincodec.h>

#include "support/ModuleUnderTest.h"

namespace ssio::doctor {
namespace {

template <class T>
T** Out(test::ComRef<T>& ref) {
  return reinterpret_cast<T**>(ref.Out());
}

}  // namespace

HRESULT WritePng(const std::wstring& path, UINT width, UINT height, UINT stride, const BYTE* pixels) {
  test::ComRef<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.Out());
  if (FAILED(hr)) return hr;
  test::ComRef<IWICBitmap> bitmap;
  hr = factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppBGR, stride, stride * height,
                                       const_cast<BYTE*>(pixels), Out(bitmap));
  if (FAILED(hr)) return hr;
  test::ComRef<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(Out(stream)))) return hr;
  if (FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) return hr;
  test::ComRef<IWICBitmapEncoder> encoder;
  if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, Out(encoder)))) return hr;
  if (FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) return hr;
  test::ComRef<IWICBitmapFrameEncode> frame;
  test::ComRef<IPropertyBag2> options;
  if (FAILED(hr = encoder->CreateNewFrame(Out(frame), Out(options)))) return hr;
  if (FAILED(hr = frame->Initialize(options.Get()))) return hr;
  if (FAILED(hr = frame->SetSize(width, height))) return hr;
  // Opaque pixels: 24-bit RGB in the file, the encoder converts.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(hr = frame->SetPixelFormat(&format))) return hr;
  if (FAILED(hr = frame->WriteSource(bitmap.Get(), nullptr))) return hr;
  if (FAILED(hr = frame->Commit())) return hr;
  return encoder->Commit();
}

}  // namespace ssio::doctor
