# shellcheck shell=bash disable=SC2034,SC2154
# The project's servers as the rig and the zoo start them: from the files services/write.sh writes,
# each daemon in the foreground with its state in the run's folder. Sourced, after setting
#   root   the repository            dir    the run's folder          pids   an array of started pids
#   place  an array put before each daemon's command: empty, or ip netns exec and a namespace

# The product's name, domain and the third party's STUN server, from the one configuration.
read_product() {
  read -r name domain third < <(python3 - "$root/config/product.json" <<'PY'
import json, sys
product = json.load(open(sys.argv[1]))
print(product["name"], product["domain"], product["servers"]["stun"][1]["host"].replace("{domain}", product["domain"]))
PY
  )
  domain="${TOLVANE_DOMAIN:-$domain}"
}

# A throwaway CA, trusted through the system's bundle in this mount namespace, and one certificate
# from it for every name the services answer over HTTPS.
make_certificates() {
  (
    cd "$dir" || exit 1
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
      -days 2 -subj /CN=tolvane-rig-ca
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
      -subj "/CN=$domain"
    printf 'subjectAltName=DNS:%s,DNS:ip4.%s,DNS:ip6.%s,DNS:docs.%s,DNS:tracker.%s\n' \
      "$domain" "$domain" "$domain" "$domain" "$domain" > san.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out server.pem
  ) > "$dir/openssl.log" 2>&1
  local bundle=/etc/ssl/certs/ca-certificates.crt
  cat "$bundle" "$dir/ca.pem" > "$dir/bundle.crt"
  mount --bind "$dir/bundle.crt" "$bundle"
}

# The services' files for these addresses (each "first,second"), under $dir/server.
write_services() {
  server="$dir/server"
  bash "$root/services/write.sh" --root "$server" --domain "$domain" --ipv4 "$1" --ipv6 "$2" \
    --certificate "$dir/server.pem" --key "$dir/server.key" > "$dir/write.txt"
  records="$server/etc/$name/records.zone"
}

# nginx runs the site file as Debian's main file would, but in the foreground and with its state
# here; coturn logs here instead of to syslog; opentracker as it is.
start_services() {
  mkdir -p "$dir/nginx"
  cat > "$dir/nginx/nginx.conf" <<NGINX
daemon off;
master_process off;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 64; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    client_body_temp_path $dir/nginx/body;
    proxy_temp_path $dir/nginx/proxy;
    fastcgi_temp_path $dir/nginx/fastcgi;
    uwsgi_temp_path $dir/nginx/uwsgi;
    scgi_temp_path $dir/nginx/scgi;
    include $server/etc/nginx/sites-available/$name.conf;
}
NGINX
  "${place[@]}" nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" > "$dir/nginx/output.txt" 2>&1 &
  pids+=($!)
  start_stun stun-project -c "$server/etc/turnserver.conf"
  "${place[@]}" opentracker -f "$server/etc/opentracker/opentracker.conf" > "$dir/tracker.txt" 2>&1 &
  pids+=($!)
}

# A third party's STUN server: coturn as a public one runs, without RFC 5780.
start_third_stun() {
  local listen=() address
  for address in "$@"; do listen+=(--listening-ip "$address"); done
  start_stun stun-third -n --stun-only --no-auth --no-tls --no-dtls --no-cli --no-rfc5780 --listening-port 3478 "${listen[@]}"
}

start_stun() {
  local label="$1"; shift
  "${place[@]}" turnserver "$@" --log-file "$dir/$label.log" --simple-log --pidfile "$dir/$label.turn.pid" \
    > "$dir/$label.output.txt" 2>&1 &
  pids+=($!)
  echo $! > "$dir/$label.pid"
}

# Waits until each "-t address:port" or "-u address:port" listens, as ss shows it.
wait_listening() {
  local _ pair ready
  for _ in $(seq 100); do
    ready=1
    for pair in "$@"; do
      "${place[@]}" ss -Hln "${pair%% *}" | awk -v want="${pair#* }" '$4 == want { found = 1 } END { exit !found }' || { ready=""; break; }
    done
    [ -z "$ready" ] || return 0
    sleep 0.1
  done
  echo "servers: not listening: $*" >&2
  tail -n 5 "$dir"/nginx/output.txt "$dir"/nginx/error.log "$dir"/*.output.txt "$dir/tracker.txt" >&2 || true
  return 1
}
