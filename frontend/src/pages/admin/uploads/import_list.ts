//! The live list of imports: each job's stage in words, a bar and the time left while it
//! converts, its failure as the service worded it.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import { textOf } from "../shell/language";
import { formatRemaining, type ImportJob, importJobs } from "./import_jobs";

function jobRow(job: ImportJob): HTMLLIElement {
  const name = job.title && job.title !== job.filename ? `${job.title} (${job.filename})` : job.filename;
  const kind = t(`jobs.kind.${job.kind}` as "jobs.kind.video") ?? job.kind;
  const stage = el("span", { class: "job-stage" }, job.stage === "error" ? t("jobs.failed", { error: job.error ?? job.stage_label }) : job.stage_label);
  const li = el("li", { class: "job-row", "data-stage": job.stage }, el("span", { class: "job-name" }, name), el("span", { class: "job-kind" }, kind), stage);
  if (job.stage === "error") stage.setAttribute("role", "alert");
  if (typeof job.progress === "number" && job.stage !== "done" && job.stage !== "error") {
    li.append(el("progress", { max: 100, value: Math.round(job.progress), "aria-label": t("jobs.progress", { name }) }));
    if (typeof job.eta_seconds === "number") li.append(el("span", { class: "job-eta" }, t("jobs.remaining", { time: formatRemaining(job.eta_seconds) })));
  } else if (job.queue_position && job.stage === "queued") {
    li.append(el("span", { class: "job-eta" }, t("jobs.queue_position", { position: job.queue_position })));
  }
  return li;
}

export function importList(): HTMLElement {
  const list = el("ul", { class: "job-list" });
  const empty = textOf("p", "jobs.none", { class: "list-message" });
  importJobs.subscribe((jobs) => {
    // Newest first: what was just dropped is where the eye is.
    list.replaceChildren(...[...jobs].reverse().map(jobRow));
    empty.hidden = jobs.length > 0;
  });
  return el("section", { class: "card", "aria-labelledby": "jobs-title" }, textOf("h2", "jobs.title", { id: "jobs-title" }), empty, list);
}
