//! One upload as the browser sends it: XMLHttpRequest, because fetch reports no upload progress.
import { ApiError, detailOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";

export interface Transfer<T> {
  done: Promise<T>;
  abort(): void;
}

/** Posts `form` to `url`; `progress` gets the share sent so far (0 to 1) when the size is known. */
export function sendForm<T>(url: string, form: FormData, progress: (share: number) => void): Transfer<T> {
  const xhr = new XMLHttpRequest();
  const done = new Promise<T>((resolve, reject) => {
    xhr.open("POST", url);
    xhr.setRequestHeader("Accept", "application/json");
    xhr.upload.addEventListener("progress", (e) => {
      if (e.lengthComputable && e.total > 0) progress(e.loaded / e.total);
    });
    xhr.addEventListener("load", () => {
      let body: unknown = null;
      try {
        body = xhr.responseText ? JSON.parse(xhr.responseText) : null;
      } catch {
        body = null;
      }
      if (xhr.status >= 200 && xhr.status < 300) resolve(body as T);
      else reject(new ApiError(xhr.status, detailOf(xhr.status, body)));
    });
    xhr.addEventListener("error", () => reject(new ApiError(0, t("error.network"))));
    xhr.addEventListener("abort", () => reject(new ApiError(0, t("upload.cancelled"))));
    xhr.send(form);
  });
  return { done, abort: () => xhr.abort() };
}
