/*
 * Encodes a pixel buffer to PNG entirely in memory and hands the finished bytes to
 * WriteOutputFile. An encoding failure therefore returns before the output path is touched, and an
 * older file there survives it.
 */
#include "doctor/PngFile.h"

#include <wincodec.h>

#include "doctor/OutputFile.h"
#include "win/ComPtr.h"

namespace ssio::doctor {
HRESULT WritePng(const std::wstring& path, UINT width, UINT height, UINT stride, const BYTE* pixels) {
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.put_void());
  if (FAILED(hr)) return hr;
  ComPtr<IWICBitmap> bitmap;
  // WIC copies the pixels into its own bitmap, so the const_cast leads to no write and the
  // caller's buffer is not needed afterwards.
  hr = factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppBGR, stride, stride * height,
                                       const_cast<BYTE*>(pixels), bitmap.put());
  if (FAILED(hr)) return hr;
  // Encoded in memory, then written through a handle checked not to be a link.
  ComPtr<IStream> stream;
  // TRUE ties the memory block to the stream, which frees it on its last release. The block must
  // not be freed here, and its bytes are valid only while the stream lives.
  if (FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return hr;
  ComPtr<IWICBitmapEncoder> encoder;
  if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()))) return hr;
  if (FAILED(hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))) return hr;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  if (FAILED(hr = encoder->CreateNewFrame(frame.put(), options.put()))) return hr;
  if (FAILED(hr = frame->Initialize(options.get()))) return hr;
  if (FAILED(hr = frame->SetSize(width, height))) return hr;
  // Opaque pixels: 24-bit RGB in the file, the encoder converts.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(hr = frame->SetPixelFormat(&format))) return hr;
  if (FAILED(hr = frame->WriteSource(bitmap.get(), nullptr))) return hr;
  // The frame has to be committed before the encoder; only after both is the PNG in the stream
  // complete.
  if (FAILED(hr = frame->Commit())) return hr;
  if (FAILED(hr = encoder->Commit())) return hr;
  HGLOBAL memory = nullptr;
  if (FAILED(hr = GetHGlobalFromStream(stream.get(), &memory))) return hr;
  STATSTG stat = {};
  // The length comes from the stream because the memory block behind it can be larger than the
  // data written.
  if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME))) return hr;
  const void* bytes = GlobalLock(memory);
  if (bytes == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  DWORD error = WriteOutputFile(path, bytes, size_t(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  // An error of 0 maps to S_OK, so success needs no separate branch.
  return HRESULT_FROM_WIN32(error);
}

}  // namespace ssio::doctor
