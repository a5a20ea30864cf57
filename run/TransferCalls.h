#pragma once

#include "JsonFilePost.h"
#include "MultipartUpload.h"
#include "NotificationRequest.h"
#include "TransferOutcome.h"

// The three transfers as the run calls them: the network's (NetworkTransfers), or stand-ins in
// tests that script outcomes and the moments nested events come.
class TransferCalls {
  public:
    virtual ~TransferCalls() = default;
    virtual tavrel::TransferOutcome notify(const tavrel::NotificationRequest& request) = 0;
    virtual tavrel::TransferOutcome postJson(const tavrel::JsonPostRequest& request,
                                             const tavrel::JsonPostDisplay& display) = 0;
    virtual tavrel::TransferOutcome upload(const tavrel::MultipartRequest& request,
                                           const tavrel::UploadProgress& progress) = 0;
};

class NetworkTransfers final : public TransferCalls {
  public:
    tavrel::TransferOutcome notify(const tavrel::NotificationRequest& request) override {
        return tavrel::SendNotification(request);
    }
    tavrel::TransferOutcome postJson(const tavrel::JsonPostRequest& request,
                                     const tavrel::JsonPostDisplay& display) override {
        return tavrel::PostJsonFile(request, display);
    }
    tavrel::TransferOutcome upload(const tavrel::MultipartRequest& request,
                                   const tavrel::UploadProgress& progress) override {
        return tavrel::UploadMultipart(request, progress);
    }
};
