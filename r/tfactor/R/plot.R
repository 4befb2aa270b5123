# The plots of a tfactor_run: the time factors of species by period and a map of the
# samples, in base graphics (plot) and, where ggplot2 is installed, as ggplot objects
# (autoplot). Both draw what factor_panels() and map_data() compute.

plot.tfactor_run <- function(x, species = NULL, what = c("factors", "map"),
                             value = "phi_in", period = NULL, ...) {
  what <- match.arg(what)
  if (what == "map") return(invisible(plot_map(x, value, period, ...)))
  invisible(plot_factors(x, species, ...))
}

# --- What is drawn -----------------------------------------------------------------------

# The periods of the run on the x axis. at: where each period is drawn (its value for
# numbers and dates, else its position); sx: the period as the long-term slope counts it
# (its value where every period is a whole number, else its position); u: the periods in
# the engine's order, as the trend table gives them.
period_scale <- function(p) {
  u <- unique(p)
  lab <- trim(as_text(u))
  pos <- seq_along(u)
  whole <- length(lab) > 0 && all(grepl("^[-+]?[0-9]{1,18}$", lab))
  at <- if (inherits(u, "Date") || is.numeric(u)) as.numeric(u)
        else if (whole) as.numeric(lab) else pos
  list(u = u, labels = lab, at = at, sx = if (whole) as.numeric(lab) else pos,
       date = inherits(u, "Date"), text = !inherits(u, "Date") && !is.numeric(u) && !whole)
}

# The species to draw: those asked for, else up to four with the steepest significant
# trends, else the first species.
pick_species <- function(x, species) {
  lt <- x$longterm
  if (is.null(species)) {
    sig <- lt[!is.na(lt$slope_p) & lt$slope_p < 0.05 & !(lt$trend %in% "insufficient"), ,
              drop = FALSE]
    species <- as.character(utils::head(sig$species[order(-abs(sig$slope))], 4))
    if (!length(species)) species <- as.character(utils::head(lt$species, 1))
  }
  species <- as.character(species)
  miss <- setdiff(species, as.character(unique(x$trend$species)))
  if (length(miss)) fail("no such species in the run: ", paste(miss, collapse = ", "))
  species
}

# One panel per species: the factors with plus and minus one standard deviation at the
# periods' places, and the least-squares line of the long-term trend with its colour
# and caption (NULL where the species has no slope).
factor_panels <- function(x, species) {
  tr <- x$trend
  lt <- x$longterm
  sc <- period_scale(tr$period)
  lapply(species, function(sp) {
    d <- tr[as.character(tr$species) == sp, , drop = FALSE]
    k <- match(d$period, sc$u)
    g <- factor_geometry(d)
    p <- list(species = sp, period = d$period, at = sc$at[k], tfactor = d$tfactor,
              lo = g$lo, hi = g$hi, y = g$y, ylim = g$ylim, flagged = g$flagged,
              off = g$off, bar = g$bar, fit = NULL)
    l <- lt[as.character(lt$species) == sp, , drop = FALSE]
    if (nrow(l) && is.finite(l$slope)) {
      sx <- sc$sx[k]
      o <- order(p$at)
      p$fit <- list(at = p$at[o],
                    y = mean(d$tfactor) + l$slope * (sx[o] - mean(sx)),
                    col = switch(if (is.na(l$trend)) "stable" else l$trend,
                                 decrease = "firebrick", increase = "steelblue", "grey40"),
                    caption = sprintf("slope %+.3g, p %.2g", l$slope, l$slope_p))
    }
    p
  })
}

# Where the factors of one species' rows go: the scale from 0 to the unflagged factors' upper
# SD ends (all factors' when every one is flagged), flagged factors apart, factors above the
# scale at its top edge, and SD bars cut at 0 and at the top.
factor_geometry <- function(d) {
  fl <- if (is.null(d$flag)) rep("", nrow(d)) else ifelse(is.na(d$flag), "", d$flag)
  flagged <- nzchar(fl)
  fin <- is.finite(d$tfactor)
  use <- if (any(fin & !flagged)) fin & !flagged else fin
  up <- d$tfactor + ifelse(is.finite(d$st_dev), d$st_dev, 0)
  ylim <- range(c(0, d$tfactor[use], up[use]), finite = TRUE)
  if (!(ylim[2] > ylim[1])) ylim[2] <- ylim[1] + 1
  off <- fin & d$tfactor > ylim[2]
  lo <- pmax(0, d$tfactor - d$st_dev)
  hi <- pmin(ylim[2], d$tfactor + d$st_dev)
  list(y = pmin(d$tfactor, ylim[2]), lo = lo, hi = hi, ylim = ylim, flagged = flagged, off = off,
       bar = is.finite(lo) & is.finite(hi) & hi > lo & !off)
}

# The samples at their locations with the value that colours them: a column of the
# samples table, or the effort of one period. Samples without a value are NA.
map_data <- function(x, value, period) {
  if (is.null(x$locations))
    fail("the map needs the locations of the samples; this run was given weights only")
  cols <- c(setdiff(names(x$samples), "sample"), "effort")
  if (!is.character(value) || length(value) != 1 || !value %in% cols)
    fail("`value` must be a column of the samples table or \"effort\": ",
         paste(cols, collapse = ", "))
  loc <- x$locations
  if (value == "effort") {
    ps <- unique(x$effort$period)
    shown <- paste(trim(as_text(ps)), collapse = ", ")
    if (is.null(period) || length(period) != 1)
      fail("the effort map is of one period: give `period =`, one of ", shown)
    k <- match(trim(as_text(period)), trim(as_text(ps)))
    if (is.na(k)) fail("no such period in the run: ", format(period), "; its periods: ", shown)
    e <- x$effort[x$effort$period == ps[k], , drop = FALSE]
    v <- e$effort[match(loc$sample, e$sample)]
    title <- paste0("effort, ", x$settings$columns$period, " ", trim(as_text(ps[k])))
  } else {
    if (!is.null(period)) fail("`period =` goes with value = \"effort\"")
    v <- x$samples[[value]][match(loc$sample, x$samples$sample)]
    title <- value
  }
  v[!is.finite(v)] <- NA
  d <- data.frame(sample = loc$sample, x = loc$x, y = loc$y, value = v)
  names(d)[4] <- value
  list(data = d, value = v, title = title)
}

# --- Base graphics -----------------------------------------------------------------------

# The panels of k plots: rows of ceiling(sqrt(k)) panels, a shorter last row centred, so
# that no panel stays empty. NULL for one plot (drawn into the current figure).
panel_layout <- function(k) {
  if (k <= 1) return(NULL)
  nc <- ceiling(sqrt(k))
  nr <- ceiling(k / nc)
  m <- matrix(0L, nr, 2 * nc)
  for (r in seq_len(nr)) {
    first <- (r - 1L) * nc
    n <- min(nc, k - first)
    for (j in seq_len(n)) m[r, nc - n + 2L * j - 1:0] <- as.integer(first + j)
  }
  m
}

# Arguments of the caller over the package's defaults; a vector main is one per panel.
with_defaults <- function(defaults, dots) utils::modifyList(defaults, dots, keep.null = TRUE)

# Width in inches of text at a given cex (after the device has opened).
inches <- function(s, cex = 1, font = 1)
  max(0, graphics::strwidth(s, units = "inches", cex = cex, font = font))

plot_factors <- function(x, species, ...) {
  species <- pick_species(x, species)
  panels <- factor_panels(x, species)
  sc <- period_scale(x$trend$period)
  dots <- list(...)
  to_title <- c("main", "cex.main", "font.main", "col.main")
  lay <- panel_layout(length(panels))
  old <- par(c("mar", "mfrow", "cex"))
  on.exit(par(old))
  if (!is.null(lay)) {
    graphics::layout(lay)
    # The text size of par(mfrow) for as many rows and columns (layout() would take the
    # half-width columns for columns).
    par(cex = if (max(dim(lay) / c(1, 2)) > 2) 0.66 else 0.83)
  }
  mains <- if (is.null(dots$main)) species else rep_len(as.character(dots$main), length(panels))
  for (i in seq_along(panels)) {
    p <- panels[[i]]
    xs <- if (sc$date) as.Date(p$at, origin = "1970-01-01") else p$at
    # Text periods are labelled under their places, turned upright when they do not fit.
    bottom <- 4
    las <- 0
    if (sc$text) {
      step <- graphics::par("pin")[1] / max(1, length(sc$at))
      if (inches(sc$labels, 0.9) > 0.9 * step) {
        las <- 2
        bottom <- 2.5 + inches(sc$labels, 0.9) / graphics::par("csi")
      }
    }
    par(mar = c(bottom, 4, 3.5, 2))
    pad <- if (sc$text) c(-0.5, 0.5) else c(0, 0)
    defaults <- list(xlim = range(sc$at, finite = TRUE) + pad,
                     ylim = p$ylim, pch = ifelse(p$flagged, 1, 19), col = "black",
                     cex = 1, xlab = x$settings$columns$period,
                     ylab = "time factor")
    if (sc$date) defaults$xlim <- as.Date(defaults$xlim, origin = "1970-01-01")
    a <- with_defaults(defaults, dots[setdiff(names(dots), to_title)])
    if (sc$text) a$xaxt <- "n"
    # Under upright labels the x label goes below them.
    xlab <- a$xlab
    if (las == 2) a$xlab <- ""
    do.call(graphics::plot, c(list(xs, p$y), a))
    if (sc$text) graphics::axis(1, at = sc$at, labels = sc$labels, las = las, cex.axis = 0.9)
    if (las == 2) graphics::title(xlab = xlab, line = bottom - 1.2)
    ok <- p$bar
    if (any(ok)) graphics::arrows(xs[ok], p$lo[ok], xs[ok], p$hi[ok], angle = 90, code = 3,
                                  length = 0.03, col = a$col)
    if (!is.null(p$fit)) {
      fx <- if (sc$date) as.Date(p$fit$at, origin = "1970-01-01") else p$fit$at
      graphics::lines(fx, p$fit$y, col = p$fit$col, lwd = 2)
      graphics::mtext(p$fit$caption, side = 3, line = 0.5, cex = 0.8)
    }
    # Flagged factors hollow, those above the scale marked at its top edge.
    if (any(p$off)) graphics::points(xs[p$off], rep(p$ylim[2], sum(p$off)), pch = 17,
                                     col = "firebrick")
    if (any(p$flagged | p$off))
      graphics::legend("topright", c("flagged", "off scale"), pch = c(1, 17),
                       col = c("black", "firebrick"), cex = 0.7, bty = "n", horiz = TRUE,
                       inset = c(0, -0.1), xpd = NA)
    # The title shrunk to the panel's width where it is longer.
    cm <- if (is.null(dots$cex.main)) 1.2 else dots$cex.main
    w <- inches(mains[i], cm * graphics::par("cex"), 2)
    room <- sum(graphics::par("pin")[1], graphics::par("mai")[c(2, 4)]) * 0.95
    if (is.null(dots$cex.main) && w > room) cm <- cm * room / w
    graphics::title(main = mains[i], line = 1.8, cex.main = cm,
                    font.main = if (is.null(dots$font.main)) 2 else dots$font.main,
                    col.main = if (is.null(dots$col.main)) "black" else dots$col.main)
  }
  species
}

plot_map <- function(x, value, period, ...) {
  md <- map_data(x, value, period)
  v <- md$value
  fin <- !is.na(v)
  br <- if (any(fin)) pretty(range(v[fin]), 7) else 0:1
  if (length(unique(br)) < 2) br <- c(br[1] - 0.5, br[1] + 0.5)
  pal <- grDevices::hcl.colors(length(br) - 1, "viridis")
  bin <- cut(v, br, include.lowest = TRUE)
  col <- ifelse(fin, pal[as.integer(bin)], "grey70")
  lab <- levels(bin)
  lcol <- pal
  if (any(!fin)) {
    lab <- c(lab, "no value")
    lcol <- c(lcol, "grey70")
  }
  dots <- list(...)
  old <- par("mar")
  on.exit(par(mar = old))
  # The legend in the right margin, as wide as its longest line.
  right <- 2 + (inches(c(lab, md$title), 0.8) + 0.3) / graphics::par("csi")
  par(mar = c(4, 4, 3, right))
  cols <- x$settings$columns
  a <- with_defaults(list(col = col, pch = 19, cex = 1, asp = 1, xlab = cols$x,
                          ylab = cols$y, main = md$title), dots)
  do.call(graphics::plot, c(list(md$data$x, md$data$y), a))
  usr <- graphics::par("usr")
  graphics::legend(usr[2] + 0.02 * diff(usr[1:2]), usr[4], legend = lab, col = lcol,
                   pch = a$pch, cex = 0.8, bty = "n", xpd = NA, title = md$title)
  invisible(md$data)
}

# --- ggplot2 -----------------------------------------------------------------------------

autoplot.tfactor_run <- function(object, species = NULL, what = c("factors", "map"),
                                 value = "phi_in", period = NULL, ...) {
  if (!requireNamespace("ggplot2", quietly = TRUE))
    fail("autoplot() needs the ggplot2 package")
  what <- match.arg(what)
  cols <- object$settings$columns
  if (what == "map") {
    md <- map_data(object, value, period)
    d <- md$data
    d$.value <- md$value
    return(ggplot2::ggplot(d, ggplot2::aes(x = x, y = y, colour = .value)) +
             ggplot2::geom_point(...) + ggplot2::coord_equal() +
             ggplot2::scale_colour_viridis_c(name = md$title, na.value = "grey70") +
             ggplot2::labs(x = cols$x, y = cols$y, title = md$title))
  }
  species <- pick_species(object, species)
  panels <- factor_panels(object, species)
  sc <- period_scale(object$trend$period)
  as_x <- function(at) if (sc$date) as.Date(at, origin = "1970-01-01") else at
  pts <- do.call(rbind, lapply(panels, function(p)
    data.frame(species = p$species, at = as_x(p$at), tfactor = p$tfactor,
               lo = p$lo, hi = p$hi)))
  pts$species <- factor(pts$species, levels = species)
  fit <- do.call(rbind, lapply(panels, function(p) if (!is.null(p$fit))
    data.frame(species = p$species, at = as_x(p$fit$at), y = p$fit$y, col = p$fit$col)))
  cap <- do.call(rbind, lapply(panels, function(p) if (!is.null(p$fit))
    data.frame(species = p$species, caption = p$fit$caption)))
  g <- ggplot2::ggplot(pts, ggplot2::aes(x = at, y = tfactor)) +
    ggplot2::geom_errorbar(ggplot2::aes(ymin = lo, ymax = hi), width = 0,
                           data = pts[is.finite(pts$lo) & is.finite(pts$hi), ]) +
    ggplot2::geom_point(...) +
    ggplot2::facet_wrap(ggplot2::vars(species)) +
    ggplot2::expand_limits(y = 0) +
    ggplot2::labs(x = cols$period, y = "time factor")
  if (!is.null(fit)) {
    fit$species <- factor(fit$species, levels = species)
    cap$species <- factor(cap$species, levels = species)
    g <- g + ggplot2::geom_line(ggplot2::aes(x = at, y = y, colour = col, group = species),
                                data = fit, linewidth = 1) +
      ggplot2::scale_colour_identity() +
      ggplot2::geom_text(ggplot2::aes(label = caption), data = cap, x = -Inf, y = Inf,
                         hjust = -0.05, vjust = 1.5, size = 3, inherit.aes = FALSE)
  }
  if (sc$text) g <- g + ggplot2::scale_x_continuous(breaks = sc$at, labels = sc$labels)
  g
}

# Columns named inside ggplot2's aes().
utils::globalVariables(c("x", "y", ".value", "at", "tfactor", "lo", "hi", "col", "caption"))
